#pragma once

#include <cstdint>
#include <string>

namespace quillo::mailstore {

// One account per mail for everything the store builds from it beyond the first parse: the parts
// of every signed container at any depth, the containers, the bytes decoded into memory, the
// certificates a signature carries, the files a winmail.dat announces (counted before libytnef
// reads it, whose time grows with their square) and the uuencoded blocks. Each container or
// block is bounded on its own; only the account bounds a mail that holds a thousand of them. What
// would pass the account stays as it stands (the container as a file).
class MailBudget {
public:
    enum class Item { Parts, Containers, DecodedBytes, Certificates, TnefFiles, UuBlocks };

    // Takes `amount` from the account; false when that would pass its limit (nothing is taken,
    // and the first such item is noted).
    bool draw(Item item, std::uint64_t amount);
    // Notes that more of `item` was there than the account has left.
    void refuse(Item item);
    bool remains(Item item, std::uint64_t amount) const;
    std::uint64_t left(Item item) const;

    // Empty while nothing was refused; else the first refusal, in words.
    const std::string& exceeded() const { return exceeded_; }

private:
    std::uint64_t used_[6] = {};
    std::string exceeded_;
};

} // namespace quillo::mailstore
