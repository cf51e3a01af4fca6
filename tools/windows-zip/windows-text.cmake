# Writes a text file as every Notepad shows it right: UTF-8 with a
# byte-order mark, and CRLF line ends.
#
#   cmake -DINPUT=<text with LF line ends> -DOUTPUT=<file> -P windows-text.cmake
file(READ "${INPUT}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
string(ASCII 239 187 191 byte_order_mark)
file(WRITE "${OUTPUT}" "${byte_order_mark}${text}")
