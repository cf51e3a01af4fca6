// The split of a parameter string into arguments, by the rules a Windows
// program's startup code applies to its command line.
#include <platform/Platform.h>

namespace platform {

std::vector<std::string> splitCommandLine(const std::string& parameters)
{
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false; // an argument has begun (possibly an empty "")
    bool quoted = false;

    for (std::size_t i = 0; i < parameters.size();) {
        const char c = parameters[i];
        if (!quoted && (c == ' ' || c == '\t')) {
            if (inArgument) {
                arguments.push_back(current);
                current.clear();
                inArgument = false;
            }
            ++i;
            continue;
        }
        inArgument = true;
        if (c == '\\') {
            std::size_t count = 0;
            while (i < parameters.size() && parameters[i] == '\\') {
                ++count;
                ++i;
            }
            if (i < parameters.size() && parameters[i] == '"') {
                // 2n backslashes + quote: n backslashes, the quote toggles;
                // 2n+1 backslashes + quote: n backslashes and a literal quote.
                current.append(count / 2, '\\');
                if (count % 2 == 1) {
                    current += '"';
                    ++i;
                }
            } else {
                current.append(count, '\\');
            }
            continue;
        }
        if (c == '"') {
            if (quoted && i + 1 < parameters.size() && parameters[i + 1] == '"') {
                // "" inside a quoted part stands for one literal quote.
                current += '"';
                i += 2;
                continue;
            }
            quoted = !quoted;
            ++i;
            continue;
        }
        current += c;
        ++i;
    }
    if (inArgument)
        arguments.push_back(current);
    return arguments;
}

} // namespace platform
