#pragma once

// DialogObj is the common base of the feedback chat's message records: the user's own messages
// (MyDialogObj) and the support staff's (OtherDialogObj). The conversation is a list of them,
// oldest first; a record's place in the list is the message's index throughout the chat.

#include <memory>
#include <vector>

#include "foundation/Object.h"

class DialogObj : public ns::Object {
public:
    std::string className() const override { return "DialogObj"; }

protected:
    DialogObj() = default;
    DialogObj(const DialogObj&) = default;
    DialogObj& operator=(const DialogObj&) = default;
};

/// The conversation, oldest first.
using DialogList = std::vector<std::shared_ptr<DialogObj>>;
