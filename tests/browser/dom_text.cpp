// Reads the DOM that a browser serialised (chromium --dump-dom) and prints
// the text of each <p> element of the body on a line of its own, character
// references decoded; text outside any <p> is printed as a line too, so
// that it shows in a comparison.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "charset.h"

using enwhost::append_utf8;

namespace {

// Decodes the character reference at dom[i] ('&'); returns the index after it.
size_t reference(const std::string &dom, size_t i, std::string &out)
{
    size_t semi = dom.find(';', i);
    if (semi == std::string::npos || semi - i > 10) {
        out += '&';
        return i + 1;
    }
    std::string name = dom.substr(i + 1, semi - i - 1);
    if (name == "amp")
        out += '&';
    else if (name == "lt")
        out += '<';
    else if (name == "gt")
        out += '>';
    else if (name == "quot")
        out += '"';
    else if (name == "nbsp")
        append_utf8(out, 0xA0);
    else if (name.size() > 1 && name[0] == '#')
        append_utf8(out, name[1] == 'x' || name[1] == 'X' ? std::stoul(name.substr(2), nullptr, 16)
                                                          : std::stoul(name.substr(1)));
    else
        out += "&" + name + ";";
    return semi + 1;
}

bool is_tag(const std::string &dom, size_t i, const char *name)
{
    std::string n = name;
    if (dom.compare(i, n.size(), n) != 0)
        return false;
    char after = i + n.size() < dom.size() ? dom[i + n.size()] : '>';
    return after == '>' || after == ' ' || after == '/';
}

} // namespace

int main()
{
    std::string dom((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    size_t body = dom.find("<body");
    if (body == std::string::npos) {
        std::cerr << "dom_text: no <body>\n";
        return 1;
    }
    bool inP = false;
    std::string text, outside;
    auto flush_outside = [&] {
        if (outside.find_first_not_of(" \t\r\n") != std::string::npos)
            std::cout << "[outside <p>] " << outside << '\n';
        outside.clear();
    };
    for (size_t i = body; i < dom.size();) {
        char c = dom[i];
        if (c == '<') {
            size_t end = dom.find('>', i);
            if (end == std::string::npos)
                break;
            if (is_tag(dom, i, "<p")) {
                flush_outside();
                inP = true;
                text.clear();
            } else if (is_tag(dom, i, "</p")) {
                std::cout << text << '\n';
                inP = false;
            }
            i = end + 1;
            continue;
        }
        std::string &into = inP ? text : outside;
        if (c == '&')
            i = reference(dom, i, into);
        else {
            into += c;
            ++i;
        }
    }
    flush_outside();
    return 0;
}
