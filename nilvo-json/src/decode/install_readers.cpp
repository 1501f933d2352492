/*
 * Hands the engine the address of one constant table of format readers.
 */
#include "nilvo-json/src/decode/structured.hpp"

#include "nilvo-engine/src/stdlib/stdlib.hpp"

namespace nilvo {

namespace {

// Entries match fields by position; static storage keeps the address valid after installation.
constexpr DocumentValueReaders structured_value_readers{&parse_json_value, &parse_yaml_value, &parse_toml_value,
                                                        &parse_xml_value};

}  // namespace

void install_structured_value_readers() noexcept { install_document_value_readers(&structured_value_readers); }

}  // namespace nilvo
