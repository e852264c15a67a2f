#include "output_file.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace enwconv {

OutputFile::~OutputFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!temp_.empty())
        ::unlink(temp_.c_str());
}

bool OutputFile::create(const std::string &path, std::string &error)
{
    path_ = path;
    std::string tmpl = path + ".XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    fd_ = fd;
    temp_ = name.data();
    // mkstemp makes the file private; give it the mode a new file gets.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
    return true;
}

bool OutputFile::commit(std::string &error)
{
    if (::close(fd_) != 0) {
        fd_ = -1;
        error = std::strerror(errno);
        return false;
    }
    fd_ = -1;
    if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    temp_.clear();
    return true;
}

} // namespace enwconv
