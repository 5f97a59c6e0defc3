#pragma once

// The states of JsonStreamWriter's state machine: what separator goes before the next token,
// whether a key is expected and where the writer moves on. Each state class has one shared
// instance, made on first use and kept for the life of the process; states hold no data.

class JsonStreamWriter;

class JsonStreamWriterState {
public:
    virtual ~JsonStreamWriterState() = default;

    /// Whether nothing may be written here; sets the writer's error when so.
    virtual bool isInvalidState(JsonStreamWriter& writer) const;
    virtual void appendSeparator(JsonStreamWriter& writer) const;
    /// Whether only a key may be written here; sets the writer's error when so.
    virtual bool expectingKey(JsonStreamWriter& writer) const;
    virtual void transitionState(JsonStreamWriter& writer) const;
    /// Human-readable output: a line feed and two spaces for each open container.
    virtual void appendWhitespace(JsonStreamWriter& writer) const;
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
    static const JsonStreamWriterStateObjectStart& sharedInstance();
    void transitionState(JsonStreamWriter& writer) const override;
    bool expectingKey(JsonStreamWriter& writer) const override;
};

class JsonStreamWriterStateObjectKey : public JsonStreamWriterStateObjectStart {
public:
    static const JsonStreamWriterStateObjectKey& sharedInstance();
    void appendSeparator(JsonStreamWriter& writer) const override;
};

class JsonStreamWriterStateObjectValue : public JsonStreamWriterState {
public:
    static const JsonStreamWriterStateObjectValue& sharedInstance();
    void appendSeparator(JsonStreamWriter& writer) const override;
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
    static const JsonStreamWriterStateArrayValue& sharedInstance();
    void appendSeparator(JsonStreamWriter& writer) const override;
};

class JsonStreamWriterStateError : public JsonStreamWriterState {
public:
    static const JsonStreamWriterStateError& sharedInstance();
};
