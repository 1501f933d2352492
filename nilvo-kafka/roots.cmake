# Writes the PEM bundle IN as a C++ source OUT (a byte array and its size).
file(READ "${IN}" pem HEX)
string(LENGTH "${pem}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${pem}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}" "// Generated from ${IN}.\nextern const char nilvo_kafka_root_pem[];\nextern const unsigned long nilvo_kafka_root_pem_size;\nconst char nilvo_kafka_root_pem[] = {\n${bytes}0};\nconst unsigned long nilvo_kafka_root_pem_size = ${size};\n")
