// Both grammars through the tree-sitter runtime: the input is parsed as TOML
// and as Nix, plainly and under the readers' parse budget. Every tree must be
// well formed (each node inside its parent, children in order, fields where
// the readers look for them), and a budgeted parse that is not given up must
// build the same tree as the plain one.
#include <quarn/cpp_tree_sitter.hpp>
#include <quarn/parsing/parse_budget.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harness_support.hpp"

extern "C" const TSLanguage* tree_sitter_toml();
extern "C" const TSLanguage* tree_sitter_nix();

namespace {

using quarn_fuzz::require;

const char* const kFields[] = {"key", "value", "name", "path", "element"};

// Walks the tree without recursion: error recovery can nest nodes deeper
// than any stack.
void check_tree(const ts::Tree& tree, std::string_view source) {
    struct Pending {
        ts::Node node;
        unsigned start;
        unsigned end;
    };
    const ts::Node root = tree.getRootNode();
    require(root.getByteRange().end <= source.size(), "the root ends after the text");
    std::vector<Pending> pending{{root, 0, static_cast<unsigned>(source.size())}};
    while (!pending.empty()) {
        const Pending current = pending.back();
        pending.pop_back();
        const auto range = current.node.getByteRange();
        require(current.start <= range.start && range.start <= range.end &&
                    range.end <= current.end,
                "a node lies outside its parent: " + std::string(current.node.getType()));
        (void)current.node.getSourceRange(source);
        for (const char* field : kFields) {
            const ts::Node child = current.node.getChildByFieldName(field);
            if (!child.isNull()) {
                const auto child_range = child.getByteRange();
                require(range.start <= child_range.start && child_range.end <= range.end,
                        std::string("the field ") + field + " lies outside its node");
            }
        }
        unsigned previous_end = range.start;
        for (ts::Node child : ts::Children{current.node}) {
            const auto child_range = child.getByteRange();
            require(child_range.start >= previous_end, "children overlap or are out of order");
            previous_end = child_range.end;
            pending.push_back({child, range.start, range.end});
        }
    }
}

void parse_both_ways(const TSLanguage* language, std::string_view source) {
    static ts::Parser toml_parser{ts::Language(tree_sitter_toml())};
    static ts::Parser nix_parser{ts::Language(tree_sitter_nix())};
    static ts::Parser budget_toml_parser{ts::Language(tree_sitter_toml())};
    static ts::Parser budget_nix_parser{ts::Language(tree_sitter_nix())};
    const bool toml = language == tree_sitter_toml();

    const ts::Tree plain = (toml ? toml_parser : nix_parser).parseString(source);
    check_tree(plain, source);

    Quarn::ParseBudget budget{Quarn::ParseBudget::tolerant_allowance};
    std::optional<ts::Tree> budgeted =
        (toml ? budget_toml_parser : budget_nix_parser).parseString(source, budget);
    if (budgeted) {
        require(budgeted->getRootNode().getSExpr() == plain.getRootNode().getSExpr(),
                "a budgeted parse built another tree");
    } else {
        require(budget.gave_up_at <= source.size(), "the budget gave up outside the text");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    parse_both_ways(tree_sitter_toml(), source);
    parse_both_ways(tree_sitter_nix(), source);
    return 0;
}
