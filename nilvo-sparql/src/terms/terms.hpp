#pragma once

// RDF terms of the SPARQL results JSON as values, short labels of IRIs, and
// the language test of literals. A literal's datatype is known by its local
// name alone, whatever its namespace: integers, floats, booleans, instants
// and durations convert; a lexical form that does not read stays its text,
// as does every other datatype, a language-tagged literal, an IRI or a blank
// node. None of these fails.

#include "nilvo-base/src/value/value.hpp"

#include <string>
#include <string_view>

namespace nilvo {

// The value of a term object ("value", "datatype"; any other shape is the
// empty text).
Value term_value(const Document& term);

// The text after the last "#" when not empty; else, trailing "/" removed,
// the text after the last "/" (all of it without one); the IRI itself when
// that is empty.
std::string local_name(std::string_view iri);

// Whether a literal of the tag (none: untagged) is kept under the configured
// lang: the tag, or its part before the first "-", equal ignoring ASCII case.
bool lang_accepts(const Document* tag, std::string_view lang);

}  // namespace nilvo
