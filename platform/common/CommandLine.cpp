// The split of a parameter string into arguments, by the rules of the
// Windows shell's CommandLineToArgvW for the arguments after the program's
// name (Wine follows the same rules).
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
                // 2n backslashes + quote: n backslashes, the quote is read as
                // a quote below; 2n+1 backslashes + quote: n backslashes and
                // a literal quote.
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
            // A run of quotes is counted on from the state before it (1 inside
            // a quoted part): each time the count reaches 3 it gives one
            // literal quote and starts again from 0; the quoted part goes on
            // only when the run ends on a count of 1. So "" inside quotes
            // gives one quote and ends the quoted part.
            int count = quoted ? 1 : 0;
            for (; i < parameters.size() && parameters[i] == '"'; ++i) {
                if (++count == 3) {
                    current += '"';
                    count = 0;
                }
            }
            quoted = count == 1;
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
