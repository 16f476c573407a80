# Writes the bundled sample SD card: the menu's own file, a handful of overlays with realistic
# names, versions and some authors (a name too long for its row, one in Chinese, one in Japanese, one without
# version), the demo overlay, a file that is not an overlay, the settings file with the
# default combo, two themes and a wallpaper that the settings do not choose.
#   cmake -DMKOVL=path/to/vireo-mkovl -DSD_ROOT=path/to/sdcard [-DWALLPAPER=picture.png] -P make_sample_sd.cmake

if(NOT MKOVL OR NOT SD_ROOT)
  message(FATAL_ERROR "make_sample_sd.cmake needs -DMKOVL=... and -DSD_ROOT=...")
endif()

set(overlays ${SD_ROOT}/switch/.overlays)
file(MAKE_DIRECTORY ${overlays} ${SD_ROOT}/config/vireo)

function(overlay file name version)
  execute_process(COMMAND ${MKOVL} --name "${name}" --version "${version}" ${ARGN} -o ${overlays}/${file}
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "vireo-mkovl failed for ${file}")
  endif()
endfunction()

overlay(ovlmenu.ovl "Vireo Menu" "1.0.0" --program ovlmenu)
overlay(demo.ovl "Vireo Demo" "0.1.0" --program vireo-demo)
overlay(clock.ovl "Clock" "1.2.0" --author "Ada Reyes")
overlay(sysmon.ovl "System Monitor" "2.1.3")
overlay(fan.ovl "Fan Control" "1.0.4" --author "Tomas Lind")
overlay(frametime.ovl "Frame Time Graph and FPS Counter with Per-Core Load" "0.8.1")
overlay(battery.ovl "电池状态" "1.1")
overlay(macro.ovl "入力マクロ" "0.4.1")
overlay(notes.ovl "Quick Notes" "")

file(WRITE ${overlays}/readme.txt "Overlay files (.ovl) in this folder are listed by the menu.\n")
file(WRITE ${SD_ROOT}/config/vireo/config.ini "[vireo]\nkey_combo=L+DDOWN+RS\n")
# Two themes for the menu's settings screen; the menu uses its own look until one is chosen.
file(MAKE_DIRECTORY ${SD_ROOT}/config/vireo/themes)
file(WRITE ${SD_ROOT}/config/vireo/themes/ocean.ini
     "; Deep blue, for the menu's settings screen (Theme)\n[theme]\nbackground = #012D\nedge = #013\n"
     "text = #EFF\ndescription = #8AB\nvalue = #5DF\naccent = #3CF\nseparator = #246\nscroll_bar = #5AC\n"
     "focus_backdrop = #001F\nhighlight_light = #8FF\nhighlight_dark = #28C\n")
file(WRITE ${SD_ROOT}/config/vireo/themes/paper.ini
     "; Dark text on a light page\n[theme]\nbackground = #EEEE\nedge = #AAA\ntext = #222\ndescription = #667\n"
     "value = #07A\naccent = #07A\nseparator = #BBB\nscroll_bar = #999\nfocus_backdrop = #FFFF\n"
     "highlight_light = #0AF\nhighlight_dark = #05A\n")
# A picture for the menu's wallpaper key (wallpaper=/config/vireo/wallpaper.png).
if(WALLPAPER)
  configure_file(${WALLPAPER} ${SD_ROOT}/config/vireo/wallpaper.png COPYONLY)
endif()
