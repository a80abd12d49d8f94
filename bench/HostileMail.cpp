// Writes one hostile mail of the store's tests to standard output, at the size an attacker sends
// unless a count is given; without arguments lists the shapes.
//
// usage: quillo_bench_hostile_mail [SHAPE [COUNT]]

#include "HostileMail.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using quillo::mailstore::testing::HostileShape;
using quillo::mailstore::testing::HostileShapes;
using quillo::mailstore::testing::HostileUnpackingShapes;

int main(int argc, char** argv) {
    std::vector<HostileShape> shapes = HostileShapes();
    shapes.insert(shapes.end(), HostileUnpackingShapes().begin(), HostileUnpackingShapes().end());
    if (argc < 2) {
        for (const auto& shape : shapes)
            std::printf("%s\t%zu %s\n", shape.name, shape.issueCount, shape.what);
        return 0;
    }
    for (const auto& shape : shapes) {
        if (std::strcmp(shape.name, argv[1]) != 0)
            continue;
        const std::size_t count = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : shape.issueCount;
        const std::string mail = shape.make(count);
        return std::fwrite(mail.data(), 1, mail.size(), stdout) == mail.size() ? 0 : 1;
    }
    std::fprintf(stderr, "quillo_bench_hostile_mail: no shape %s\n", argv[1]);
    return 2;
}
