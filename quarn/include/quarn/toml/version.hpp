// version.hpp: the versions of TOML that a strict read can hold a text to.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace Quarn::Toml {

// Every read understands TOML 1.1, which only adds to 1.0; a strict read
// asked for 1.0 refuses what 1.0 does not have.
enum class TomlVersion { v1_0, v1_1 };

// The version named "1.0" or "1.1"; anything else raises
// std::invalid_argument (ValueError in Python).
inline TomlVersion toml_version(std::string_view name) {
    if (name == "1.1") {
        return TomlVersion::v1_1;
    }
    if (name == "1.0") {
        return TomlVersion::v1_0;
    }
    throw std::invalid_argument("toml_version must be \"1.0\" or \"1.1\", got \"" +
                                std::string(name) + "\"");
}

} // namespace Quarn::Toml
