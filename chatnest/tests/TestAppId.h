#pragma once

// The Chatnest id the SDK's tests register their test program under (the app's own id is the
// app's: core/ChatnestAppId.h).
inline constexpr const char* kChatnestAppId = "cx4f2a9c71e05b3d68";
