// vireo: a framework for overlay menus drawn in software over the running game.
// The chief header: it includes the pieces of the framework in dependency order, nothing else.
// Define VIREO_MAIN in the one source file that holds main() to get the process start-up hooks.
#pragma once

#include <vireo/platform.hpp>

#include <vireo/enums.hpp>
#include <vireo/color.hpp>
#include <vireo/style.hpp>
#include <vireo/cfg.hpp>
#include <vireo/helpers.hpp>
#include <vireo/sdcard.hpp>
#include <vireo/ini.hpp>
#include <vireo/settings.hpp>
#include <vireo/log.hpp>
#include <vireo/theme.hpp>
#include <vireo/translate.hpp>
#include <vireo/time.hpp>
#include <vireo/system.hpp>
#include <vireo/hud.hpp>
#include <vireo/renderer.hpp>
#include <vireo/image.hpp>
#include <vireo/inspect.hpp>
#include <vireo/element.hpp>
#include <vireo/elements/highlight.hpp>
#include <vireo/elements/frame.hpp>
#include <vireo/elements/list.hpp>
#include <vireo/elements/list_item.hpp>
#include <vireo/elements/toggle.hpp>
#include <vireo/elements/track_bar.hpp>
#include <vireo/elements/common.hpp>
#include <vireo/elements/titled_frame.hpp>
#include <vireo/elements/category_header.hpp>
#include <vireo/elements/choice.hpp>
#include <vireo/elements/labelled_track_bar.hpp>
#include <vireo/elements/text_block.hpp>
#include <vireo/elements/image.hpp>
#include <vireo/elements/progress.hpp>
#include <vireo/elements/button_row.hpp>
#include <vireo/elements/dialog.hpp>
#include <vireo/gui.hpp>
#include <vireo/handover.hpp>
#include <vireo/dispatch.hpp>
#include <vireo/poller.hpp>
#include <vireo/report.hpp>
#include <vireo/loop.hpp>
#include <vireo/startup.hpp>
