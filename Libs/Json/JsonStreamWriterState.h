#pragma once

// The states of JsonStreamWriter's state machine: what separator goes before the next token,
// whether a key is expected and where the writer moves on. Each state class has one shared
// instance, made on first use and kept for the life of the process; states hold no data.

class JsonStreamWriter;

class JsonStreamWriterState {
public:
    JsonStreamWriterState() = default;
    virtual ~JsonStreamWriterState() = default;

    /// Whether nothing may be written here; sets the writer's error when so.
    virtual bool isInvalidState(JsonStreamWriter& writer) const;
    /// Writes separator(), if any.
    void appendSeparator(JsonStreamWriter& writer) const;
    /// Whether only a key may be written here; sets the writer's error when so.
    virtual bool expectingKey(JsonStreamWriter& writer) const;
    virtual void transitionState(JsonStreamWriter& writer) const;
    /// Human-readable output: a line feed and two spaces for each open container.
    virtual void appendWhitespace(JsonStreamWriter& writer) const;

    /// What goes before the next token here: ',' or ':', or 0 for nothing. It never varies within
    /// a state class, so it is fixed when the class's instance is made and the writer reads it
    /// without a virtual call for every token.
    char separator() const { return m_separator; }

protected:
    explicit JsonStreamWriterState(char separator) : m_separator(separator) {}

private:
    const char m_separator = 0;
};

class JsonStreamWriterStateStart : public JsonStreamWriterState {
public:
    static const JsonStreamWriterStateStart& sharedInstance();
    void transitionState(JsonStreamWriter& writer) const override;
};

class JsonStreamWriterStateComplete : public JsonStreamWriterState {
public:
    static const JsonStreamWriterStateComplete& sharedInstance();
    bool isInvalidState(JsonStreamWriter& writer) const override;
};

class JsonStreamWriterStateObjectStart : public JsonStreamWriterState {
public:
    JsonStreamWriterStateObjectStart() = default;
    static const JsonStreamWriterStateObjectStart& sharedInstance();
    void transitionState(JsonStreamWriter& writer) const override;
    bool expectingKey(JsonStreamWriter& writer) const override;

protected:
    explicit JsonStreamWriterStateObjectStart(char separator) : JsonStreamWriterState(separator) {}
};

class JsonStreamWriterStateObjectKey : public JsonStreamWriterStateObjectStart {
public:
    JsonStreamWriterStateObjectKey();
    static const JsonStreamWriterStateObjectKey& sharedInstance();
};

class JsonStreamWriterStateObjectValue : public JsonStreamWriterState {
public:
    JsonStreamWriterStateObjectValue();
    static const JsonStreamWriterStateObjectValue& sharedInstance();
    void transitionState(JsonStreamWriter& writer) const override;
    void appendWhitespace(JsonStreamWriter& writer) const override;
};

class JsonStreamWriterStateArrayStart : public JsonStreamWriterState {
public:
    static const JsonStreamWriterStateArrayStart& sharedInstance();
    void transitionState(JsonStreamWriter& writer) const override;
};

class JsonStreamWriterStateArrayValue : public JsonStreamWriterState {
public:
    JsonStreamWriterStateArrayValue();
    static const JsonStreamWriterStateArrayValue& sharedInstance();
};

class JsonStreamWriterStateError : public JsonStreamWriterState {
public:
    static const JsonStreamWriterStateError& sharedInstance();
};
