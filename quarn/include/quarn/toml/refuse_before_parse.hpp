// refuse_before_parse.hpp: what a strict TOML read can refuse before it
// parses, for the same error that the parse would end in.
#pragma once

#include "quarn/parsing/syntax_error_describer.hpp"

namespace Quarn::Toml {

// Whether the first forbidden byte of a text (find_forbidden_bytes) is the
// error that a strict read reports whatever the parse finds. The read
// reports a syntax error instead only where it lies, and its error node
// ends, before that byte, and gives up only after it; a byte that starts the
// text has nothing before it. A later byte can follow a syntax error, and
// only the parse tells where recovery lets that end, so it is left to it.
// Most binary files start with such a byte, and the parse of a text of NUL
// bytes costs as much as that of a long valid text.
inline bool refused_before_parse(const TextProblem& forbidden) { return forbidden.at == 0; }

} // namespace Quarn::Toml
