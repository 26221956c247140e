# Kit fonts: Manrope and Sora (with tabular-figure copies) and the icon font,
# prepared at build time and compiled into the app as resources under :/fonts.
set(KIT_FONT_STYLES Light Regular Medium SemiBold Bold ExtraBold)
set(KIT_ICONS_VERSION 1.13.14)
set(KIT_FONT_DIR ${CMAKE_BINARY_DIR}/kit_fonts)

# The system python carries fontTools (python3-fonttools); a user python may not.
find_program(KIT_FONT_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT KIT_FONT_PYTHON)
  find_program(KIT_FONT_PYTHON NAMES python3 REQUIRED)
endif()

set(KIT_FONT_FILES)
foreach(style IN LISTS KIT_FONT_STYLES)
  string(TOLOWER ${style} s)
  list(APPEND KIT_FONT_FILES manrope-${s}.ttf manrope-tabular-${s}.ttf
                             sora-${s}.otf sora-tabular-${s}.otf)
endforeach()
list(APPEND KIT_FONT_FILES icons.ttf)
list(TRANSFORM KIT_FONT_FILES PREPEND ${KIT_FONT_DIR}/ OUTPUT_VARIABLE KIT_FONT_OUTPUTS)

string(REPLACE ";" "," KIT_FONT_STYLES_ARG "${KIT_FONT_STYLES}")
add_custom_command(
  OUTPUT ${KIT_FONT_OUTPUTS}
  COMMAND ${KIT_FONT_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/theme/build_fonts.py
    --out ${KIT_FONT_DIR}
    --manrope /usr/share/fonts/truetype/manrope
    --sora /usr/share/fonts/opentype/sora
    --icons-fallback /usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf
    --icons-version ${KIT_ICONS_VERSION}
    "--styles=${KIT_FONT_STYLES_ARG}"
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/theme/build_fonts.py
  COMMENT "Preparing kit fonts"
  VERBATIM)

# Stored uncompressed: the fonts are registered straight from the module's
# pages at start, with nothing inflated or copied.
qt_add_resources(app kit_fonts
  PREFIX /fonts
  BASE ${KIT_FONT_DIR}
  OPTIONS -no-compress
  FILES ${KIT_FONT_OUTPUTS})
