# cmake -DHEADER=<precompiled header> -P HeaderChecksum.cmake
# Writes <header>.sum: the checksum of the precompiled header's contents,
# which the compiler cache reads in its place (see montaq_test_pch).
if(NOT EXISTS "${HEADER}")
  message(FATAL_ERROR "no precompiled header at ${HEADER}")
endif()
file(SHA256 "${HEADER}" sum)
file(WRITE "${HEADER}.sum" "${sum}\n")
