/*
 * Takes pages apart into shared tables and puts them together again. Storing a page looks up each
 * text, box and ruled line by hash and exact comparison, adds those not met before, and leaves the
 * page as lists of indices; reading follows the indices back. Entries are only ever added to the
 * tables, never moved or dropped, so an index held by a stored page stays good.
 */
#include "print/PageStore.h"

#include <QHashFunctions>
#include <bit>
#include <limits>

#include "db/Error.h"

namespace print {

namespace {

quint32 hashOf(const void* bytes, size_t size, size_t seed = 0) {
    return quint32(qHashBits(bytes, size, seed));
}

// Bits are compared rather than doubles: 0.0 and -0.0 get separate entries and a NaN equals
// itself, so a page read back has the very bits that went in.
std::array<quint64, 4> bitsOf(double a, double b, double c, double d) {
    return {std::bit_cast<quint64>(a), std::bit_cast<quint64>(b), std::bit_cast<quint64>(c),
            std::bit_cast<quint64>(d)};
}

double valueOf(quint64 bits) {
    return std::bit_cast<double>(bits);
}

}  // namespace

void PageStore::append(const PreparedPage& page) {
    pages_.push_back(store(page));
}

// The entries of the page replaced stay in the tables, since other pages may share them. An index
// outside the pages raises std::out_of_range.
void PageStore::replace(int index, const PreparedPage& page) {
    pages_.at(size_t(index)) = store(page);
}

PageStore::StoredPage PageStore::store(const PreparedPage& page) {
    StoredPage stored;
    stored.texts.reserve(page.texts.size());
    for (const PreparedText& text : page.texts) {
        stored.texts.push_back({lookOf(text), boxOf(text.box)});
    }
    stored.lines.reserve(page.lines.size());
    for (const PreparedLine& line : page.lines) {
        stored.lines.push_back(ruleOf(line));
    }
    return stored;
}

QStringView PageStore::textOf(const Look& look) const {
    return QStringView(texts_).mid(look.offset, look.length);
}

quint32 PageStore::lookOf(const PreparedText& text) {
    const Look wanted{0, quint32(text.text.size()), std::bit_cast<quint32>(text.textWidth),
                      text.font, text.align};
    const quint32 hash =
        quint32(qHashMulti(qHash(text.text), wanted.widthBits, wanted.font, int(wanted.align)));
    const auto same = [&](quint32 index) {
        const Look& look = looks_[index];
        return look.length == wanted.length && look.widthBits == wanted.widthBits &&
               look.font == wanted.font && look.align == wanted.align &&
               textOf(look) == QStringView(text.text);
    };
    const auto add = [&] {
        // Offsets are 32 bits wide, so all the distinct texts together are held to 4294967295
        // UTF-16 units. The check comes before texts_ or looks_ changes.
        if (quint64(texts_.size()) + wanted.length > std::numeric_limits<quint32>::max()) {
            throw db::AppError(QStringLiteral("В отчёте больше текста, чем он может вместить"));
        }
        Look look = wanted;
        look.offset = quint32(texts_.size());
        texts_.append(text.text);
        looks_.push_back(look);
        return quint32(looks_.size() - 1);
    };
    return lookIndex_.findOrAdd(hash, same, add);
}

quint32 PageStore::boxOf(const QRectF& box) {
    const Box bits = bitsOf(box.x(), box.y(), box.width(), box.height());
    return boxIndex_.findOrAdd(
        hashOf(bits.data(), sizeof(bits)), [&](quint32 index) { return boxes_[index] == bits; },
        [&] {
            boxes_.push_back(bits);
            return quint32(boxes_.size() - 1);
        });
}

quint32 PageStore::ruleOf(const PreparedLine& line) {
    const Rule rule{bitsOf(line.line.x1(), line.line.y1(), line.line.x2(), line.line.y2()),
                    std::bit_cast<quint32>(line.width)};
    // Only the ends are hashed as bytes, with the width as the seed: a Rule may have padding after
    // widthBits, and padding can differ between equal rules.
    return ruleIndex_.findOrAdd(
        hashOf(rule.ends.data(), sizeof(rule.ends), rule.widthBits),
        [&](quint32 index) { return rules_[index] == rule; },
        [&] {
            rules_.push_back(rule);
            return quint32(rules_.size() - 1);
        });
}

PreparedPage PageStore::page(int index) const {
    const StoredPage& stored = pages_.at(size_t(index));
    PreparedPage page;
    page.texts.reserve(stored.texts.size());
    for (const StoredText& text : stored.texts) {
        const Look& look = looks_[text.look];
        const Box& box = boxes_[text.box];
        // textOf gives a view into texts_, which a later append may move in memory; toString gives
        // the page a copy of its own.
        page.texts.push_back(
            {QRectF(valueOf(box[0]), valueOf(box[1]), valueOf(box[2]), valueOf(box[3])),
             textOf(look).toString(), std::bit_cast<float>(look.widthBits), look.font, look.align});
    }
    page.lines.reserve(stored.lines.size());
    for (const quint32 line : stored.lines) {
        const Rule& rule = rules_[line];
        page.lines.push_back({QLineF(valueOf(rule.ends[0]), valueOf(rule.ends[1]),
                                     valueOf(rule.ends[2]), valueOf(rule.ends[3])),
                              std::bit_cast<float>(rule.widthBits)});
    }
    return page;
}

}  // namespace print
