// The output file of -o, written under a temporary name and renamed into
// place when complete.
#ifndef ENWCONV_OUTPUT_FILE_H
#define ENWCONV_OUTPUT_FILE_H

#include <string>

namespace enwconv {

// The destination of -o: a temporary file beside it until commit() renames
// it into place; removed if never committed.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    bool create(const std::string &path, std::string &error);
    int fd() const { return fd_; }
    bool commit(std::string &error);

private:
    std::string path_, temp_;
    int fd_ = -1;
};

} // namespace enwconv

#endif
