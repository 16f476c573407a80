# Whole runs of the simulator: the menu on the sample card, the gallery and the demo overlay.
# The goldens hold for the system fonts they were drawn with, so the test knows which those are.
add_dependencies(test_golden vireo-sim ovlmenu vireo-gallery vireo-demo sample_sd)
target_compile_definitions(test_golden PRIVATE
  VIREO_FONT_STANDARD="${VIREO_FONT_STANDARD}"
  VIREO_FONT_CHINESE_SIMPLIFIED="${VIREO_FONT_CHINESE_SIMPLIFIED}"
  VIREO_FONT_CHINESE_TRADITIONAL="${VIREO_FONT_CHINESE_TRADITIONAL}"
  VIREO_FONT_KOREAN="${VIREO_FONT_KOREAN}")
