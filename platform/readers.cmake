# vaz_readers: what reads outside bytes apart from the snapshot core (resource blobs and the ELF section that
# holds them, the profile's text, the "C"-locale formatter, UTF-8). Standard C++, so that the platform, the
# resource compiler and the fuzz targets link the same code.
add_library(vaz_readers STATIC
  ${CMAKE_CURRENT_LIST_DIR}/sys/resources.cpp ${CMAKE_CURRENT_LIST_DIR}/sys/format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sys/utf8.cpp ${CMAKE_CURRENT_LIST_DIR}/app/profile_parse.cpp)
target_include_directories(vaz_readers PUBLIC ${CMAKE_CURRENT_LIST_DIR})
