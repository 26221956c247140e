# The host folder adds these itself once it is in the tree; until then the
# speech tests bring them in.
if(NOT TARGET zarvek_platform_speech)
  add_subdirectory(${CMAKE_SOURCE_DIR}/host/platform/speech ${CMAKE_BINARY_DIR}/host/platform/speech)
endif()
if(NOT TARGET zarvek_host_channels AND TARGET zarvek_engine)
  add_subdirectory(${CMAKE_SOURCE_DIR}/host/channels ${CMAKE_BINARY_DIR}/host/channels)
endif()
