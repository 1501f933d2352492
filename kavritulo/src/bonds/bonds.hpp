#pragma once

// Sentence bonds: the abbreviations and patterns after which a sentence does
// not end. A text model keeps a rule set whole and hands it back to the
// splitter unread; the rule set's contents, its file reader and the splitter
// live here with the bond-file reader.

namespace nilvo::kavritulo {

struct SentenceBondRules;

}  // namespace nilvo::kavritulo
