// Numeric style constants shared by the elements: item heights, the footer, the click flash, and
// the geometry and type sizes of the titled frame, headers, choices, labelled bars and text blocks.
#pragma once

#include <vireo/platform.hpp>

namespace vro::style {

inline constexpr u32 ListItemDefaultHeight = 70;
inline constexpr u32 TrackBarDefaultHeight = 90;
/// Height of a screen's footer strip, below the content; the input dispatch's footer tap area
/// is the same strip.
inline constexpr s32 FooterHeight = 73;
/// Green and blue level of the click flash when it starts.
inline constexpr u8 ListItemHighlightSaturation = 6;
/// Length of the click flash in frames.
inline constexpr u8 ListItemHighlightLength = 22;

/// The titled root frame: its header strip, and the title and subtitle pen positions (from the
/// header's corner) and sizes. A title wider than the header is cut with "…".
inline constexpr u16 TitledFrameHeaderHeight = 97;
inline constexpr s32 TitleX = 20;
inline constexpr s32 TitleBaseline = 50;
inline constexpr float TitleSize = 30;
inline constexpr s32 SubtitleBaseline = 78;
inline constexpr float SubtitleSize = 15;

/// A category header row: its height, the accent bar at its left and the title beside it.
inline constexpr u32 CategoryHeaderHeight = 56;
inline constexpr s32 CategoryHeaderBarX = 4;
inline constexpr s32 CategoryHeaderBarTop = 22;
inline constexpr s32 CategoryHeaderBarWidth = 4;
inline constexpr s32 CategoryHeaderBarHeight = 24;
inline constexpr s32 CategoryHeaderTextX = 18;
inline constexpr s32 CategoryHeaderBaseline = 42;
inline constexpr float CategoryHeaderTextSize = 20;

/// A choice item's value takes at most this share of the row (percent); a longer one is cut.
inline constexpr s32 ChoiceValueMaxPercent = 50;
/// A held Left or Right steps a choice once, then, after this many frames, every so many.
inline constexpr u32 ChoiceRepeatDelay = 20;
inline constexpr u32 ChoiceRepeatInterval = 4;

/// Labelled track bars: the label row above the track (its height is added to the bar's), the
/// label's and value's baseline and size, and the least gap between them.
inline constexpr s32 TrackBarLabelHeight = 30;
inline constexpr s32 TrackBarLabelX = 15;
inline constexpr s32 TrackBarLabelBaseline = 30;
inline constexpr float TrackBarLabelSize = 20;
inline constexpr s32 TrackBarLabelGap = 15;

/// A block of wrapped text: type size, line pitch, the first baseline below the block's top,
/// the margins left and right of the lines and the space below the last one.
inline constexpr float TextBlockSize = 18;
inline constexpr s32 TextBlockLineHeight = 24;
inline constexpr s32 TextBlockBaseline = 26;
inline constexpr s32 TextBlockMarginX = 20;
inline constexpr s32 TextBlockMarginBottom = 12;

}  // namespace vro::style
