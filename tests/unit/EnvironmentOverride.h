// Sets or clears one environment variable for the life of the object, then
// puts back what was there.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace testenv {

class EnvironmentOverride {
public:
    // nullopt clears the variable.
    EnvironmentOverride(const char* name, const std::optional<std::string>& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            saved_ = old;
        apply(value);
    }
    ~EnvironmentOverride() { apply(saved_); }
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

private:
    void apply(const std::optional<std::string>& value) const
    {
#ifdef _WIN32
        // An empty value removes the variable.
        _putenv_s(name_, value ? value->c_str() : "");
#else
        value ? setenv(name_, value->c_str(), 1) : unsetenv(name_);
#endif
    }

    const char* name_;
    std::optional<std::string> saved_;
};

} // namespace testenv
