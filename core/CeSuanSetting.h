#pragma once

// The measuring-reminder settings, kept as a list under "CeSuanSetting".

#include "core/SingleArraySave.h"
#include "core/SingleSave.h"

class CeSuanSetting final : public SingleSave<CeSuanSetting, SingleArraySave> {
public:
    static constexpr const char* kClassName = "CeSuanSetting";
};
