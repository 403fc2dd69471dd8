#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server {

// The fields of a URL-encoded form, in order; a name may come more than once.
class Form {
public:
    // "a=1&b=%20x+y": "+" is a space, a bad escape stays as it stands.
    static Form parse(std::string_view text);
    void append(std::string_view text);  // more fields (the query string and the body both count)
    void add(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }

    size_t count(std::string_view name) const;
    // The first value of `name`, or "".
    std::string value(std::string_view name) const;
    bool empty() const { return fields_.empty(); }

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

}  // namespace server
