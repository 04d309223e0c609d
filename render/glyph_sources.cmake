# Sources of the glyph table and glyph metrics, compiled into the renderer
# library (render/CMakeLists.txt includes this file).
set(MELODAR_RENDER_GLYPH_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/glyph_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glyph_metrics.cpp)
