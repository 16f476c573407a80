# The committed extension font is exactly what its generator makes.
find_program(VIREO_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(VIREO_SYSTEM_PYTHON)
  add_test(NAME ExtensionFont.CommittedFileMatchesGenerator
           COMMAND sh -c "\"$0\" tools/make_ext_font.py \"$1\" && cmp \"$1\" data/fonts/vireo-ext.ttf"
                   ${VIREO_SYSTEM_PYTHON} ${CMAKE_BINARY_DIR}/vireo-ext-generated.ttf
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
endif()
