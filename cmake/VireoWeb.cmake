# vireo_add_web_demo: an overlay as a page of a static web site, in a web build (emcmake). In a
# PC build the call does nothing, so that one CMakeLists serves both builds.
#
#   vireo_add_web_demo(NAME OVERLAY target [CARD dir] [LANG tags...] [FONTS ranges|all]
#                      [TITLE text] [ARGS args...] [MENU] [BACKGROUND png] [DEPENDS targets...])
#
# Writes NAME.html into the site folder (VIREO_WEB_SITE_DIR, default build-folder/site) with
# what it plays: the target's module (target.js, .wasm, .worker.js), the SD card of CARD (an
# empty card without it) and the shared fonts, as data packages, and the page's script and
# service worker. The page starts the target with ARGS (default --skipCombo: shown at once) over
# the game picture (BACKGROUND, or the simulator's own picture made by the PC's vireo-compose).
# LANG lists the system languages the page offers (default en-US; zh-CN, zh-TW, ko and their
# aliases bring their local fonts). The fonts are cut at build time to Latin, the symbols up to
# U+2BFF and every character written in the module and on the card; FONTS adds ranges
# ("U+4E00-9FFF,U+3000-303F") or keeps the whole fonts ("all"). MENU makes the target the site's
# menu: the loader cycle starts it again, hidden, after an overlay that asked for nothing next;
# an overlay on the card whose program is another page's target starts that one. DEPENDS names
# targets that make the card's folder.

include_guard(GLOBAL)

if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/../web/page/vireo.js)
  set(_VIREO_WEB_PAGE ${CMAKE_CURRENT_LIST_DIR}/../web/page)
  set(_VIREO_WEB_TOOL ${CMAKE_CURRENT_LIST_DIR}/../tools/web/make_data.py)
else()
  set(_VIREO_WEB_PAGE ${CMAKE_CURRENT_LIST_DIR}/web)
  set(_VIREO_WEB_TOOL ${CMAKE_CURRENT_LIST_DIR}/web/make_data.py)
endif()

function(_vireo_web_font_files out_var langs)
  foreach(var_default
      "VIREO_FONT_STANDARD=/usr/share/fonts/truetype/vlgothic/VL-PGothic-Regular.ttf"
      "VIREO_FONT_CHINESE_SIMPLIFIED=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
      "VIREO_FONT_CHINESE_TRADITIONAL=/usr/share/fonts/truetype/arphic-bsmi00lp/bsmi00lp.ttf"
      "VIREO_FONT_KOREAN=/usr/share/fonts/truetype/nanum/NanumGothic.ttf")
    string(REPLACE "=" ";" pair "${var_default}")
    list(GET pair 0 var)
    list(GET pair 1 default)
    if(NOT ${var})
      set(${var} ${default})
    endif()
  endforeach()
  set(files "standard=${VIREO_FONT_STANDARD}")
  foreach(lang ${langs})
    string(TOLOWER "${lang}" l)
    if(l STREQUAL "zh-cn" OR l STREQUAL "zh-hans")
      list(APPEND files "chinese-simplified=${VIREO_FONT_CHINESE_SIMPLIFIED}")
    elseif(l STREQUAL "zh-tw" OR l STREQUAL "zh-hant")
      list(APPEND files "chinese-traditional=${VIREO_FONT_CHINESE_TRADITIONAL}")
    elseif(l STREQUAL "ko")
      list(APPEND files "korean=${VIREO_FONT_KOREAN}")
    endif()
  endforeach()
  if(VIREO_FONT_EXTENSION)
    list(APPEND files "extension=${VIREO_FONT_EXTENSION}")
  elseif(EXISTS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../data/fonts/vireo-ext.ttf)
    list(APPEND files "extension=${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../data/fonts/vireo-ext.ttf")
  else()
    list(APPEND files "extension=${_VIREO_WEB_PAGE}/vireo-ext.ttf")
  endif()
  list(REMOVE_DUPLICATES files)
  set(${out_var} ${files} PARENT_SCOPE)
endfunction()

# A text as a JSON string, and a list of texts as a JSON array.
function(_vireo_json_string out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# A text as HTML text.
function(_vireo_html_text out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  string(REPLACE "\"" "&quot;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(_vireo_json_list out)
  set(json "[]")
  set(i 0)
  foreach(item IN LISTS ARGN)
    _vireo_json_string(item_json "${item}")
    string(JSON json SET "${json}" ${i} "${item_json}")
    math(EXPR i "${i} + 1")
  endforeach()
  set(${out} "${json}" PARENT_SCOPE)
endfunction()

function(vireo_add_web_demo name)
  cmake_parse_arguments(PARSE_ARGV 1 W "MENU" "OVERLAY;CARD;FONTS;TITLE;BACKGROUND" "LANG;ARGS;DEPENDS")
  if(NOT EMSCRIPTEN)
    return()
  endif()
  if(NOT W_OVERLAY OR NOT TARGET ${W_OVERLAY})
    message(FATAL_ERROR "vireo_add_web_demo(${name}) needs OVERLAY naming an overlay target")
  endif()
  if(NOT name MATCHES "^[A-Za-z0-9_-]+$")
    message(FATAL_ERROR "vireo_add_web_demo: '${name}' is not a page name (letters, digits, - and _)")
  endif()
  if(NOT VIREO_WEB_SITE_DIR)
    set(VIREO_WEB_SITE_DIR ${CMAKE_BINARY_DIR}/site)
  endif()
  set(site ${VIREO_WEB_SITE_DIR})
  if(NOT W_LANG)
    set(W_LANG en-US)
  endif()
  if(NOT W_FONTS)
    set(W_FONTS "U+20-7E,U+A0-17F,U+2000-2BFF")
  endif()
  if(NOT W_TITLE)
    set(W_TITLE ${name})
  endif()
  if(NOT DEFINED W_ARGS AND NOT "ARGS" IN_LIST W_KEYWORDS_MISSING_VALUES)
    set(W_ARGS --skipCombo)
  endif()
  # Debian's own Python, which has the system's python3-fonttools (another python3 may come first
  # on PATH without it).
  if(EXISTS /usr/bin/python3)
    set(python /usr/bin/python3)
  else()
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    set(python ${Python3_EXECUTABLE})
  endif()
  set(program ${W_OVERLAY})
  set(module_dir $<TARGET_FILE_DIR:${program}>)

  # The card, packed from its folder as it stands when the page is built.
  set(card_dir "")
  if(W_CARD)
    cmake_path(ABSOLUTE_PATH W_CARD BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE OUTPUT_VARIABLE card_dir)
  else()
    set(card_dir ${CMAKE_CURRENT_BINARY_DIR}/${name}-empty-card)
    file(MAKE_DIRECTORY ${card_dir}/switch/.overlays)
  endif()
  set(card_deps ${W_DEPENDS})
  _vireo_web_font_files(fonts "${W_LANG}")
  set(font_files ${fonts})
  list(TRANSFORM font_files REPLACE "^[^=]*=" "")

  # The module, once per program: pages of one overlay (other arguments, languages or cards)
  # share it.
  if(NOT TARGET vireo_web_module_${program})
    set(module ${site}/${program}.js ${site}/${program}.wasm ${site}/${program}.worker.js)
    add_custom_command(
      OUTPUT ${module}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${site}
      COMMAND ${CMAKE_COMMAND} -E copy ${module_dir}/${program}.js ${module_dir}/${program}.wasm
              ${module_dir}/${program}.worker.js ${site}
      DEPENDS ${program}
      COMMENT "Web module ${program}"
      VERBATIM)
    add_custom_target(vireo_web_module_${program} DEPENDS ${module})
  endif()
  set(outputs ${site}/${name}.card.data ${site}/${name}.fonts.data)
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${site}
    COMMAND ${python} ${_VIREO_WEB_TOOL} card ${site}/${name}.card ${card_dir}
    COMMAND ${python} ${_VIREO_WEB_TOOL} fonts ${site}/${name}.fonts --ranges ${W_FONTS}
            --scan ${module_dir}/${program}.wasm ${card_dir} ${fonts}
    DEPENDS ${program} ${card_deps} ${_VIREO_WEB_TOOL} ${font_files}
    COMMENT "Web page ${name}: ${program} with its card and fonts"
    VERBATIM)
  add_custom_target(web-${name} ALL DEPENDS ${outputs} vireo_web_files vireo_web_module_${program})

  # What every page shares, once per site.
  if(NOT TARGET vireo_web_files)
    set(common ${site}/vireo.js ${site}/vireo.css ${site}/coi-sw.js)
    set(commands COMMAND ${CMAKE_COMMAND} -E make_directory ${site}
                 COMMAND ${CMAKE_COMMAND} -E copy ${_VIREO_WEB_PAGE}/vireo.js ${_VIREO_WEB_PAGE}/vireo.css
                         ${_VIREO_WEB_PAGE}/coi-sw.js ${site})
    set(deps ${_VIREO_WEB_PAGE}/vireo.js ${_VIREO_WEB_PAGE}/vireo.css ${_VIREO_WEB_PAGE}/coi-sw.js)
    find_program(VIREO_COMPOSE vireo-compose HINTS ${VIREO_HOST_TOOLS} NO_CMAKE_FIND_ROOT_PATH)
    if(W_BACKGROUND)
      cmake_path(ABSOLUTE_PATH W_BACKGROUND BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
      list(APPEND common ${site}/game.png)
      list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy ${W_BACKGROUND} ${site}/game.png)
    elseif(VIREO_COMPOSE)
      # The simulator's game picture: an empty frame composited by the PC's tool.
      list(APPEND common ${site}/game.png)
      list(APPEND commands
           COMMAND ${python} ${_VIREO_WEB_TOOL} empty-frame ${CMAKE_BINARY_DIR}/web-empty-frame.png
           COMMAND ${VIREO_COMPOSE} ${CMAKE_BINARY_DIR}/web-empty-frame.png ${site}/game.png)
    endif()
    add_custom_command(OUTPUT ${common} ${commands} DEPENDS ${deps} ${_VIREO_WEB_TOOL} VERBATIM
                       COMMENT "Web site files in ${site}")
    add_custom_target(vireo_web_files DEPENDS ${common})
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _vireo_write_web_site)
  endif()

  _vireo_json_string(title_json "${W_TITLE}")
  _vireo_json_list(args_json ${W_ARGS})
  _vireo_json_list(langs_json ${W_LANG})
  string(JSON page_json SET "{}" name "\"${name}\"")
  string(JSON page_json SET "${page_json}" title "${title_json}")
  string(JSON page_json SET "${page_json}" program "\"${program}\"")
  string(JSON page_json SET "${page_json}" args "${args_json}")
  string(JSON page_json SET "${page_json}" langs "${langs_json}")
  string(JSON page_json SET "${page_json}" card "\"${name}.card\"")
  string(JSON page_json SET "${page_json}" fonts "\"${name}.fonts\"")
  # Both characters stand only in the JSON's strings: "<" escaped so that a text cannot end the
  # page's script block that holds it, ";" so that the page stays one item of the list below.
  string(REPLACE "<" "\\u003c" page_json "${page_json}")
  string(REPLACE ";" "\\u003b" page_json "${page_json}")
  set_property(GLOBAL APPEND PROPERTY VIREO_WEB_PAGES "${page_json}")
  if(W_MENU)
    set_property(GLOBAL PROPERTY VIREO_WEB_MENU ${program})
  endif()
  set_property(GLOBAL PROPERTY VIREO_WEB_SITE ${site})
  set_property(GLOBAL PROPERTY VIREO_WEB_PAGE_TEMPLATE ${_VIREO_WEB_PAGE}/page.html.in)
endfunction()

# At the end of the configuration, when every page is known: each page's HTML with the site's
# navigation, and site.json (the programs the loader cycle can start and the menu).
function(_vireo_write_web_site)
  get_property(pages GLOBAL PROPERTY VIREO_WEB_PAGES)
  get_property(menu GLOBAL PROPERTY VIREO_WEB_MENU)
  get_property(site GLOBAL PROPERTY VIREO_WEB_SITE)
  get_property(template GLOBAL PROPERTY VIREO_WEB_PAGE_TEMPLATE)
  set(programs "{}")
  set(nav "")
  foreach(p IN LISTS pages)
    string(JSON n GET "${p}" name)
    string(JSON t GET "${p}" title)
    _vireo_html_text(t "${t}")
    string(JSON prog GET "${p}" program)
    string(JSON fonts GET "${p}" fonts)
    string(JSON seen ERROR_VARIABLE missing GET "${programs}" ${prog})
    if(missing)
      string(JSON programs SET "${programs}" ${prog} "{\"fonts\": \"${fonts}\", \"page\": \"${n}.html\"}")
    endif()
    string(APPEND nav "<a href=\"${n}.html\">${t}</a>")
  endforeach()
  set(site_json "{}")
  string(JSON site_json SET "${site_json}" programs "${programs}")
  if(menu)
    string(JSON site_json SET "${site_json}" menu "\"${menu}\"")
  endif()
  file(WRITE ${site}/site.json "${site_json}\n")
  foreach(p IN LISTS pages)
    string(JSON n GET "${p}" name)
    string(JSON VIREO_PAGE_TITLE GET "${p}" title)
    _vireo_html_text(VIREO_PAGE_TITLE "${VIREO_PAGE_TITLE}")
    set(VIREO_PAGE_JSON "${p}")
    string(REPLACE "<a href=\"${n}.html\">" "<a href=\"${n}.html\" aria-current=\"page\">" VIREO_PAGE_NAV "${nav}")
    configure_file(${template} ${site}/${n}.html @ONLY)
  endforeach()
endfunction()
