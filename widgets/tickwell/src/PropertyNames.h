#pragma once

// The names hosts know the properties by, in notifications and in stored properties alike.
namespace tickwell::names {

inline constexpr char Checked[] = "Checked";
inline constexpr char CheckMark[] = "CheckMark";
inline constexpr char CheckMarkSize[] = "CheckMarkSize";
inline constexpr char BorderStyle[] = "BorderStyle";
inline constexpr char Locked[] = "Locked";
inline constexpr char Enabled[] = "Enabled";
inline constexpr char ForeColor[] = "ForeColor";
inline constexpr char BackColor[] = "BackColor";
inline constexpr char CheckByKey[] = "CheckByKey";

} // namespace tickwell::names
