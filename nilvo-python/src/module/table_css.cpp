#include "nilvo-python/src/module/module.hpp"

namespace nilvo::py {

namespace {

constexpr std::string_view kTableCss =
    "/*\n"
    " * Styles for the HTML grid of a nilvo table result.\n"
    " * Every rule is scoped under the class \"nilvo-table\"; fonts and colours come\n"
    " * from host CSS variables (--nilvo-font, --nilvo-fg, --nilvo-bg, --nilvo-rule,\n"
    " * --nilvo-zebra, ...), each with a neutral default, so the grid follows the\n"
    " * host's light or dark theme.\n"
    " */\n"
    ".nilvo-table {\n"
    "  border-collapse: collapse;\n"
    "  margin: 0.5em 0;\n"
    "  font-family: var(--nilvo-font, inherit);\n"
    "  font-size: var(--nilvo-table-size, 0.92em);\n"
    "  line-height: 1.35;\n"
    "  color: var(--nilvo-fg, inherit);\n"
    "  background: var(--nilvo-bg, transparent);\n"
    "}\n"
    ".nilvo-table th,\n"
    ".nilvo-table td {\n"
    "  padding: 0.3em 0.75em;\n"
    "  text-align: left;\n"
    "  vertical-align: top;\n"
    "  white-space: pre-wrap;\n"
    "  border-bottom: 1px solid var(--nilvo-rule, rgba(128, 128, 128, 0.25));\n"
    "}\n"
    ".nilvo-table thead th {\n"
    "  font-weight: 600;\n"
    "  border-bottom: 2px solid var(--nilvo-rule-strong, rgba(128, 128, 128, 0.55));\n"
    "}\n"
    ".nilvo-table th.num,\n"
    ".nilvo-table td.num {\n"
    "  text-align: right;\n"
    "  font-variant-numeric: tabular-nums;\n"
    "}\n"
    ".nilvo-table tbody tr:nth-child(even) {\n"
    "  background: var(--nilvo-zebra, rgba(128, 128, 128, 0.07));\n"
    "}\n"
    ".nilvo-table tbody tr:hover {\n"
    "  background: var(--nilvo-hover, rgba(128, 128, 128, 0.16));\n"
    "}\n"
    ".nilvo-table td.null::after {\n"
    "  content: \"null\";\n"
    "  opacity: 0.45;\n"
    "}\n"
    ".nilvo-table td.nested,\n"
    ".nilvo-table td.time {\n"
    "  font-family: var(--nilvo-mono, ui-monospace, SFMono-Regular, Menlo, monospace);\n"
    "  font-size: 0.95em;\n"
    "}\n"
    ".nilvo-table caption {\n"
    "  caption-side: bottom;\n"
    "  padding-top: 0.4em;\n"
    "  text-align: left;\n"
    "  font-size: 0.9em;\n"
    "  opacity: 0.6;\n"
    "}\n";

}  // namespace

std::string_view table_css() noexcept { return kTableCss; }

}  // namespace nilvo::py
