#pragma once

namespace ondrel::design {

// The proportions every screen shares, in device-independent pixels.
namespace OndrelLayout {
inline constexpr int pagePadding = 32;
inline constexpr int contentMaxWidth = 920;
inline constexpr int sectionSpacing = 20;
inline constexpr int cardPadding = 18;
inline constexpr int cardCornerRadius = 16;
inline constexpr int compactCardHeight = 92;
} // namespace OndrelLayout

} // namespace ondrel::design
