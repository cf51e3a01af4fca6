// Values of the implementer's choosing, kept in one place.
#pragma once

namespace logic::settings {

// LaunchWatch.h spells this name out inside its messages, so a rename must be made there too.
inline constexpr const char* kApplicationTitle = "Torvane DemoLauncher";
// Repeats the title as a separate literal; nothing derives one from the other.
inline constexpr const char* kWindowCaption = "Torvane DemoLauncher 0.7";
inline constexpr const char* kAuthorName = "Torvane";
inline constexpr const char* kAuthorPage = "https://torvane.example.org/";
inline constexpr const char* kGroupPage = "https://etqw-demos.example.org/";
// The host part of kGroupPage, typed separately: change both together.
inline constexpr const char* kGroupPageCaption = "etqw-demos.example.org";
inline constexpr const char* kScriptAuthor = "Torvane";
inline constexpr const char* kSupportEmail = "support@torvane.example.org";

} // namespace logic::settings
