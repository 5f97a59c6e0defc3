#pragma once

// The app's id with the Chatnest app: the launch registers the app under it, and it is also the
// URL scheme (the bundle's CFBundleURLTypes) through which Chatnest opens the app again, so
// Info.plist must name the same text.
inline constexpr const char* kChatnestAppId = "cx4f7a2c9e1b6d3a08";
