#pragma once

// The app's Chatnest application id: the key of its exchange records with Chatnest and the URL
// scheme Chatnest opens the app with, so the bundle declares it among its URL types.

inline constexpr const char* kChatnestAppId = "cx4f2a9c71e05b3d68";
