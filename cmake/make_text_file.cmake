# Writes the text file OUTPUT from TEXT and, after it, HOST_TEXT (the part
# that tells how things are on one host), with CR LF line ends when
# LINE_ENDS is CRLF (the Windows programs' text files). Run at build time.
file(READ "${TEXT}" text)
if(HOST_TEXT)
  file(READ "${HOST_TEXT}" host_text)
  string(APPEND text "${host_text}")
endif()
if(LINE_ENDS STREQUAL "CRLF")
  string(REPLACE "\n" "\r\n" text "${text}")
endif()
file(WRITE "${OUTPUT}" "${text}")
