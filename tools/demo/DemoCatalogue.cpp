/*
 * Generates an invented catalogue of electronic components with their precious-metal contents and
 * writes it into the empty tables of a data folder. fillDemoCatalogue() drives the work: groups
 * and suppliers are made first, ItemMaker draws items by their weights, marks and group selection
 * are added to the finished items, and only then is the folder opened and filled in one
 * transaction. Random numbers come from numbered streams, some seeded by a constant and some by
 * the site's seed, so that the catalogues of several sites overlap in part. The order of draws
 * within a stream is part of the result: an added or moved draw changes what follows it.
 */
#include "demo/DemoCatalogue.h"

#include <unicode/ucol.h>

#include <QDate>
#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "catalogue/Schema.h"
#include "db/Connection.h"
#include "db/Error.h"

namespace demo {

namespace {

constexpr int kNone = -1;  // an empty integer field
// Marks an empty mass field. Zero is a value of its own, so it cannot serve here. Comparisons with
// NaN are false, which is why masses are tested with std::isnan or with "> 0" and not with ==.
constexpr double kEmpty = std::numeric_limits<double>::quiet_NaN();
constexpr quint64 kCommonSeed = 0x5452565844454D4FULL;  // what every site shares
// Rounded down when applied: of 10 items the first 6 are common and the last 4 are the site's own.
constexpr double kCommonItemShare = 0.6;

// ---------------------------------------------------------------- random numbers

// splitmix64: the same numbers with every compiler and library, unlike the std distributions.
class Random {
public:
    explicit Random(quint64 seed) : state_(seed) {}
    // The state moves on by a plain addition that wraps at 64 bits; the mixing works on a copy, so
    // it affects the output and not the sequence of states.
    quint64 next() {
        quint64 z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // The top 53 bits fill the mantissa of a double exactly, which gives 0 <= result < 1. Code
    // below relies on 1 being out of reach.
    double uniform() { return double(next() >> 11) * 0x1.0p-53; }
    // Gives 0 to n - 1 and needs n >= 1. The minimum guards against a product that rounds up to n.
    int below(int n) { return std::min(n - 1, int(uniform() * n)); }
    // Both ends are included: range(2, 4) gives 2, 3 or 4.
    int range(int low, int high) { return low + below(high - low + 1); }
    bool chance(double p) { return uniform() < p; }
    // Spreads values evenly over the orders of magnitude, not over the interval: from 1e-6 to 1e-2
    // a draw of 0.5 gives 1e-4. Both bounds must be above zero.
    double logUniform(double low, double high) {
        return low * std::exp(uniform() * std::log(high / low));
    }
    template <typename T>
    const T& pick(const std::vector<T>& values) {
        // The list must not be empty. The result refers into the list, so it lives no longer than
        // the list does. A value listed several times is picked that much more often.
        return values[size_t(below(int(values.size())))];
    }

private:
    quint64 state_;
};

// A stream of its own for each purpose, so that one part of the catalogue does not shift another.
Random stream(quint64 seed, quint64 purpose) {
    // One step of a throwaway generator scrambles the purpose into the start state. Purposes 1 to
    // 9 are taken in the code below, with 5 serving both the common and the site's own items under
    // different seeds. A new use needs a new number, or it would repeat the sequence of another.
    Random mixer(seed ^ (purpose * 0xD1B54A32D192ED03ULL));
    return Random(mixer.next());
}

// Picks an index with probability proportional to its weight.
class WeightedPick {
public:
    // Keeps running totals, so the weights need not add up to anything in particular. The list
    // must not be empty, as the last total is read for each pick.
    explicit WeightedPick(const std::vector<double>& weights) {
        double total = 0;
        for (double w : weights) {
            total += w;
            cumulative_.push_back(total);
        }
    }
    int operator()(Random& random) const {
        const double target = random.uniform() * cumulative_.back();
        // Finds the first total above the target. Weights 2, 0, 3 give totals 2, 2, 5: a target of
        // 1.9 picks index 0 and a target of 2 picks index 2. The entry of weight zero adds no
        // interval of its own and is passed over; the choice of kit components depends on this.
        const auto at = std::upper_bound(cumulative_.begin(), cumulative_.end(), target);
        // Keeps the index inside the list should the target come out equal to the last total.
        return std::min(int(at - cumulative_.begin()), int(cumulative_.size()) - 1);
    }

private:
    std::vector<double> cumulative_;
};

// ---------------------------------------------------------------- name patterns

// "{a|b|c}" stands for one of the choices, "{5-40}" for a number in the range ("{001-999}" keeps
// three digits); everything else is copied as it stands.
class NamePattern {
public:
    // Splits the UTF-8 pattern once into pieces, so that make() has no parsing to do. Each opening
    // brace needs its closing one, because the scan goes on from there, and blocks cannot be
    // nested.
    explicit NamePattern(const char* pattern) {
        // Matches only when the whole block is one range. "{0-50|0-100}" is therefore a list of
        // two texts and not a number.
        static const QRegularExpression numeric(QStringLiteral("^(\\d+)-(\\d+)$"));
        const QString text = QString::fromUtf8(pattern);
        int at = 0;
        while (at < text.size()) {
            const int open = text.indexOf(QLatin1Char('{'), at);
            if (open < 0) {
                pieces_.push_back(Piece{{text.mid(at)}, 0, -1, 0});
                break;
            }
            if (open > at) {
                // Literal text becomes a piece with a single choice, which make() copies without
                // using up a random number.
                pieces_.push_back(Piece{{text.mid(at, open - at)}, 0, -1, 0});
            }
            const int close = text.indexOf(QLatin1Char('}'), open);
            const QString body = text.mid(open + 1, close - open - 1);
            const auto match = numeric.match(body);
            if (match.hasMatch()) {
                const QString low = match.captured(1);
                // A leading zero on the lower bound asks for padding to its length: "001-999" has
                // width 3, so 7 comes out as "007". A lone "0" as lower bound asks for none.
                const int width =
                    low.size() > 1 && low.startsWith(QLatin1Char('0')) ? low.size() : 0;
                pieces_.push_back(Piece{{}, low.toInt(), match.captured(2).toInt(), width});
            } else {
                // Empty choices are kept by the split and stand for "nothing here". In "{||А|Б|В}"
                // two of the five choices are empty, so 40% of the names get no letter.
                pieces_.push_back(Piece{body.split(QLatin1Char('|')), 0, -1, 0});
            }
            at = close + 1;
        }
    }

    // Draws one number for each range and for each list of two or more choices, in pattern order.
    // Changing the number of such blocks in a pattern shifts the rest of the stream for the items
    // that follow.
    QString make(Random& random) const {
        QString result;
        for (const Piece& piece : pieces_) {
            if (piece.high >= piece.low) {
                result += QStringLiteral("%1").arg(random.range(piece.low, piece.high), piece.width,
                                                   10, QLatin1Char('0'));
            } else if (piece.choices.size() == 1) {
                result += piece.choices.front();
            } else {
                result += piece.choices.at(random.below(int(piece.choices.size())));
            }
        }
        return result;
    }

private:
    struct Piece {
        QStringList choices;
        int low = 0;
        int high = -1;  // a number when high >= low
        // Least number of digits, filled up with zeros; 0 for no filling.
        int width = 0;
    };
    std::vector<Piece> pieces_;
};

// ---------------------------------------------------------------- kinds of components

enum Metal { Gold, Silver, Platinum, Palladium, Ruthenium, Rhodium, Iridium, kMetals };
using Masses = std::array<double, kMetals>;

// Chance that an item of the kind holds the metal, and the range of its grams per unit.
struct MetalShare {
    Metal metal;
    double chance;
    // Must be above zero, as the grams are drawn by logUniform().
    double low;
    double high;
};

// The values are written to the kei field as they are and so must agree with the codes in kUnits.
enum Unit { kPieceUnit = 1, kKitUnit = 2, kKilogramUnit = 3, kMetreUnit = 4 };

// One kind of component as it is typed into the table below, with patterns still as plain text.
// kinds() turns these into Kind objects, whose patterns are parsed.
struct KindDef {
    const char* group;
    // Only the ratios between kinds matter, since WeightedPick scales by the sum. A new kind can
    // be added without adjusting the others.
    int weight;  // items per thousand
    // Needs at least one pattern, because fillRow() picks from it unconditionally. The lists of
    // packages and documents may be empty; the field then stays empty.
    std::vector<const char*> names;
    std::vector<const char*> packages;
    std::vector<const char*> documents;
    // Needs at least one entry. The first one counts as the main metal: makeMasses() falls back on
    // it when no metal was drawn.
    std::vector<MetalShare> metals;
    int unit = kPieceUnit;
    bool series = false;  // microcircuits carry their series
    bool kit = false;     // most items of the kind are kits
};

// The working form of KindDef. The patterns are parsed once here because they are used again for
// each item and component.
struct Kind {
    QString group;
    double weight;
    std::vector<NamePattern> names;
    std::vector<NamePattern> packages;
    std::vector<NamePattern> documents;
    std::vector<MetalShare> metals;
    int unit;
    bool series;
    bool kit;
};

const char* const kTransistorPackages =
    "{КТ-1-7|КТ-13|КТ-26|КТ-27-2|КТ-28-2|КТ-9|КТ-2-7|КТ-46|ТО-3}";

// The position in this table is the kind's index throughout: makeGroups() gives the first groups
// to the kinds in this order, and Group::kind refers to it. Moving or inserting a kind therefore
// changes group codes and the generated items. Fields left out at the end of an entry take their
// defaults: counted in pieces, no series, no kit.
const std::vector<KindDef>& kindDefs() {
    static const std::vector<KindDef> defs = {
        {"Микросхемы",
         300,
         {"{К|КР|КМ|}{155|555|561|176|133|530|1533|1554|564|140|544|1561|1564|580|1810|537|565|573|"
          "556|590|1114|1401|1407|142|157|174|198}{ЛА|ЛЕ|ЛИ|ЛН|ЛП|ИЕ|ИР|ИД|ТМ|ТВ|КП|РУ|РЕ|РТ|ВМ|ВА|"
          "ВН|УД|УН|УЕ|ЕН|СА|ХЛ|АГ|ГГ|ПУ}{1-35}{||А|Б|В}"},
         {"{201.14-1|201.16-5|2102.14-1|238.16-2|401.14-5|402.16-18|4112.16-3|4153.20-6|Н04.16-2В|"
          "Н02.8-1В|DIP-14|DIP-16|SO-14|2140.24-1|4119.28-6}"},
         {"бК0.347.{100-699} ТУ", "бК0.348.{100-999} ТУ", "АЕЯР.431200.{100-999} ТУ"},
         {{Gold, 0.85, 1e-6, 0.08},
          {Silver, 0.35, 1e-5, 0.05},
          {Palladium, 0.08, 1e-6, 5e-3},
          {Platinum, 0.03, 1e-7, 1e-3}},
         kPieceUnit,
         true},
        {"Транзисторы",
         110,
         {"{КТ|2Т|КТ|КП|2П|ГТ|П|МП|1Т|2ТС}{201-999}{А|Б|В|Г|Д|Е|Ж|И}{|||-1|М|9}"},
         {kTransistorPackages},
         {"ЖК3.365.{100-299} ТУ", "аА0.336.{100-999} ТУ", "ЩТ3.365.{100-299} ТУ"},
         {{Gold, 0.75, 1e-6, 0.03}, {Silver, 0.45, 1e-5, 0.2}, {Platinum, 0.02, 1e-6, 1e-3}}},
        {"Реле",
         60,
         {"{РЭС|РЭС|РЭС|РПС|РЭК|РЭН|РЭВ|РПА}-{6|9|10|15|22|32|34|47|48|49|52|54|55|59|60|64|78|79|"
          "80} "
          "{РС4|РФ4|РП4|ЯЛ4|РА4}.{500-599}.{001-999}{|||-01|-02|-03|-04|-11}"},
         {},
         {"РС0.452.{001-199} ТУ", "ОЮ0.450.{100-299} ТУ"},
         {{Silver, 0.9, 5e-3, 3.0},
          {Gold, 0.5, 1e-4, 0.1},
          {Palladium, 0.3, 1e-4, 0.3},
          {Platinum, 0.08, 1e-4, 0.05},
          {Ruthenium, 0.03, 1e-5, 5e-3},
          {Rhodium, 0.03, 1e-5, 5e-3}}},
        {"Соединители",
         80,
         {"2РМ{14|18|22|24|27|30|33|39}{КПН|БПН|КПЭ|ГПН|ТПН|Б|КУН}{4|7|10|19|24|32}{Ш|Г}{1|2|3|5|7}"
          "{В1|Е1|А1|В1В}",
          "2РМТ{14|18|22|24|27|30}{Б|К}{4|7|10|19|24}{Ш|Г}{1|2|5}{В1|В1В}",
          "СНП{34|58|59|268}-{16|30|46|64|96|135}/{94|112|128}×{9|12|16}{В|Р}-{1|2|23|24}{|-В}",
          "РС{4|7|10|19|32|50}{ТВ|ТВЭ|ТВ1|Т}",
          "ШР{16|20|24|28|32|36|40}{П|К}{3|4|5|7|10|12|20}{НШ|ЭШ|НГ|ЭГ}{1|5|7|8}",
          "ОНЦ-{РГ|БС|КГ}-{09|10}-{4|10|19|24}/{14|18|22}-{Р12|В1}"},
         {},
         {"ГЕО.364.{100-299} ТУ", "бР0.364.{001-099} ТУ"},
         {{Gold, 0.8, 1e-4, 2.0}, {Silver, 0.5, 1e-3, 1.0}, {Palladium, 0.05, 1e-4, 0.05}}},
        {"Конденсаторы",
         120,
         {"{К10-17а|К10-17б|К10-17в|К10-47а|К10-7в|К10-23|К10-43|КМ-5а|КМ-5б|КМ-6а|КМ-6б|К15-5|К22-"
          "5} "
          "{М47|М75|М1500|Н30|Н50|Н90|П33|МПО} "
          "{0,01|0,022|0,033|0,047|0,068|0,1|0,15|0,22|0,33|0,47|"
          "0,68|1,0} мкФ",
          "{К10-17а|К10-17б|К10-47а|КМ-5б|КМ-6б|К10-7в} {М47|М75|М1500|Н30|Н90|П33} "
          "{10|22|33|47|68|"
          "100|150|220|330|470|680|1000|2200|4700} пФ",
          "{К50-35|К52-1|К52-2|К53-1|К53-4|К53-18|К50-24} {1|2,2|4,7|10|22|47|100|220|470} "
          "мкФ×{6,3|10|16|25|40|63} В"},
         {},
         {"ОЖ0.460.{100-299} ТУ", "АДПК.673511.{001-099} ТУ"},
         {{Silver, 0.75, 1e-5, 0.15},
          {Palladium, 0.55, 1e-6, 0.08},
          {Platinum, 0.2, 1e-7, 5e-3},
          {Gold, 0.05, 1e-6, 1e-3}}},
        {"Резисторы",
         90,
         {"{С2-29В|С2-33Н|С2-23|МЛТ|ОМЛТ|Р1-4|Р1-12|С5-5|С5-16В|С2-10|С1-4|Р1-8}-{0,062|0,125|0,25|"
          "0,5|"
          "1|2} {1|1,5|2,2|3,3|4,7|6,8|10|15|22|33|47|68|100|150|220|330|470|680} {Ом|кОм|МОм} "
          "±{0,5|1|2|5|10}%"},
         {},
         {"ОЖ0.467.{100-199} ТУ", "ШКАБ.434110.{001-099} ТУ"},
         {{Silver, 0.3, 1e-6, 0.02},
          {Palladium, 0.25, 1e-7, 0.01},
          {Ruthenium, 0.15, 1e-7, 1e-4},
          {Gold, 0.1, 1e-6, 0.01},
          {Platinum, 0.05, 1e-7, 1e-4}}},
        {"Диоды",
         70,
         {"{КД|2Д|КС|2С|АЛ|3Л|КВ|2В|ГД}{101-530}{А|Б|В|Г|Д|Е|Ж}{|||-1}",
          "Д{2|7|9|18|20|223|226|237|242|245|246|814}{А|Б|В|Г|Д}"},
         {"{КД-3|КД-4|КД-11|КТ-26|КД-12|ДО-35}"},
         {"аА0.336.{100-999} ТУ", "ТТ3.362.{100-199} ТУ"},
         {{Gold, 0.5, 1e-6, 0.02}, {Silver, 0.6, 1e-5, 0.3}, {Platinum, 0.01, 1e-6, 1e-3}}},
        {"Переключатели",
         40,
         {"{П2К|ПКн41|ПКн61|ПТ8-1|ПТ5-1|ПД21-1|ТВ1-2|ТП1-2|МТ-1|МТ-3|П1Т-1-1|ПМ-22-2|ПГК-11П1Н|"
          "ПГ2-5-12П1Н|ПГ3-2|ПКБ-2|ММ-1|ММ-3}",
          "{П2К|ПКн41|ПТ8-1|ПГ2-5-12П1Н|ПКБ-2|МТ-1} исп. {1-12}"},
         {},
         {"ОЮ0.360.{001-099} ТУ", "АГО.360.{100-299} ТУ"},
         {{Silver, 0.9, 5e-3, 2.5},
          {Gold, 0.35, 1e-4, 0.2},
          {Palladium, 0.1, 1e-4, 0.1},
          {Platinum, 0.03, 1e-4, 0.01}}},
        {"Кварцевые резонаторы",
         25,
         {"{РК169МА|РК169МД|РГ-05|РК374|РПК01|РК101|РК171|РК319|РГ-08|РК353}-{14|17|4|6}{ВС|БУ|ДС|"
          "АС} "
          "{1|2|4|4,43|5|8|10|12|16|20|27} МГц",
          "{РК72|РК206|РК374}-{4|6}{ВС|БУ} {32,768|100|200|500} кГц"},
         {},
         {"ОДО.338.{000-099} ТУ"},
         {{Silver, 0.85, 1e-4, 0.1}, {Gold, 0.45, 1e-4, 0.05}}},
        {"Тиристоры",
         15,
         {"{КУ|2У}{101|104|106|107|109|111|112|201|202|208|221|502}{А|Б|В|Г|Д|Е|Ж|И|К|Л|М|Н}",
          "{Т|ТС|ТЛ|ТБ|ТЧ}{112|122|132|142|151|161|171}-{10|16|20|25|40|63|80|100|160}{|-6|-8|-"
          "10}"},
         {kTransistorPackages},
         {"ИЖ3.362.{100-199} ТУ"},
         {{Silver, 0.8, 1e-3, 1.5}, {Gold, 0.4, 1e-4, 0.05}}},
        {"Оптроны",
         10,
         {"{АОТ|АОУ|АОД|АОР|3ОД|3ОТ|3ОР|3ОУ}{101-167}{А|Б|В|Г|АС|БС}"},
         {"{201.8-1|2101.8-1|4.106.01|КТ-46}"},
         {"аА0.339.{100-299} ТУ"},
         {{Gold, 0.8, 1e-5, 0.01}, {Silver, 0.4, 1e-5, 0.02}}},
        {"Индикаторы",
         15,
         {"{АЛС|3ЛС|КИПЦ|АЛ|3Л}{301-345}{А|Б|В|Г|Д|Е}{||-1}",
          "{ИН|ИВ|ИВЛ|ИЛЦ|ИТС}{-1|-2|-3|-4|-6|-8|-12|-14|-18|1-7/5|2-8/7}{||А|Б|М}"},
         {},
         {"аА0.336.{100-999} ТУ", "ОД0.337.{100-199} ТУ"},
         {{Gold, 0.7, 1e-5, 0.05}, {Silver, 0.5, 1e-5, 0.1}, {Platinum, 0.03, 1e-6, 1e-3}}},
        {"Электронные лампы",
         12,
         {"{1|2|6|12}{Н|П|Ж|К|С|Э|Х|Д}{1|2|3|4|5|6|9|14|15|17|23}{П|С|Б|А|Ж}{||-Е|-ЕВ|-В|-ЕР}",
          "{ГУ|ГИ|ГС|ГК|ГМИ}-{5|7|11|13|19|29|32|43|46|50|74|81}{||А|Б|Б-1}"},
         {},
         {"ОДО.339.{100-299} ТУ"},
         {{Silver, 0.3, 1e-4, 0.2},
          {Platinum, 0.25, 1e-5, 0.05},
          {Gold, 0.15, 1e-5, 0.02},
          {Palladium, 0.05, 1e-5, 0.01}}},
        {"Магнитоуправляемые контакты",
         12,
         {"{КЭМ|МК|МКА|МКАД|КМГ}-{1|2|3|6|10|14|16|20|27|52}{|А|Б|В}",
          "{МК|МКА}-{10101|10103|14103|14108|20101|27103}{|А|Б}"},
         {},
         {"ОЮ0.360.{100-199} ТУ"},
         {{Gold, 0.75, 1e-4, 0.02},
          {Rhodium, 0.35, 1e-5, 5e-3},
          {Ruthenium, 0.35, 1e-5, 5e-3},
          {Silver, 0.2, 1e-4, 0.01},
          {Palladium, 0.1, 1e-5, 1e-3},
          {Iridium, 0.02, 1e-6, 1e-4}}},
        {"Термопреобразователи",
         6,
         {"{ТПП|ТПР}-{0679|0192|1378|2088|1788|0395}-{01|02|03|04|05}",
          "{ТПП|ТПР}-{0679|1378|2088}-{01|02} {200|320|500|800|1000|1250} мм"},
         {},
         {"ТУ 311-00226253.{030-060}", "ГОСТ 6616-94"},
         {{Platinum, 0.95, 0.05, 5.0}, {Rhodium, 0.75, 5e-3, 1.0}, {Iridium, 0.1, 1e-3, 0.1}}},
        {"Предохранители",
         10,
         {"{ВП1-1|ВП1-2|ВП2Б-1В|ВПБ6-1|ВПТ6-5|ВПТ19|ПК-45|ДВП4-1} {0,16|0,25|0,5|1|2|3,15|5|10} А"},
         {},
         {"ОЮ0.481.{001-099} ТУ"},
         {{Silver, 0.7, 1e-4, 0.05}, {Gold, 0.1, 1e-5, 0.01}}},
        {"Трансформаторы и дроссели",
         20,
         {"{ТИМ|ТОТ|ТИЛ|ТМ}-{1-300}{|В|Т}", "{ТПП|ТАН|ТН|ТА}{1-320}-{127/220|220}-{50|400}",
          "{ДМ|Д}{1-300}{|Т|В}"},
         {},
         {"ОЮ0.472.{100-199} ТУ"},
         {{Silver, 0.3, 1e-3, 0.5}, {Gold, 0.05, 1e-4, 0.01}}},
        {"Резисторы переменные",
         25,
         {"{СП3-19а|СП3-39А|СП5-2|СП5-3|СП5-14|СП5-22|СП4-1|СП3-4|ППБ-3А|РП1-63} "
          "{1|2,2|4,7|10|22|47|100|220|470} {Ом|кОм}"},
         {},
         {"ОЖ0.468.{100-599} ТУ"},
         {{Silver, 0.6, 1e-4, 0.1},
          {Gold, 0.5, 1e-4, 0.05},
          {Palladium, 0.5, 1e-4, 0.08},
          {Platinum, 0.2, 1e-5, 0.01}}},
        {"Датчики",
         12,
         {"{ДД|ДТ|ДУ|ДМ|ДРС|ДТС|ДПС}-{1-99}{|А|М}",
          "{ТСП|ТСМ}-{0193|0879|1088|5071|8040|9201}-{01|02|03}"},
         {},
         {"ГШ0.282.{001-099} ТУ"},
         {{Platinum, 0.5, 1e-4, 0.1}, {Gold, 0.3, 1e-4, 0.05}, {Silver, 0.4, 1e-4, 0.2}}},
        {"Кабели и провода",
         10,
         {"{РК 50-|РК 75-|РКГМ 50-}{1|2|3|4|7}-{11|13|16|21|22|23}",
          "{МГТФ|МГТФЭ|МС 16-13|МСЭ 16-13|МСТП} {0,03|0,05|0,07|0,12|0,2|0,35|0,5|0,75}"},
         {},
         {"ГОСТ 11326.{1-90}-79", "ТУ 16-505.{100-999}-{75|78|80|85}"},
         {{Silver, 0.7, 0.05, 5.0}, {Gold, 0.05, 1e-3, 0.1}},
         kMetreUnit},
        {"Электроизмерительные приборы",
         15,
         {"{М4200|М42100|М42300|М381|М2001|М906|Ц4352|Ц4353|М4203|Э8030|М1690} "
          "{0-50|0-100|0-200|0-500} {мкА|мА|В}"},
         {},
         {"ТУ 25-04.{1000-4999}-{76|79|82|85}"},
         {{Silver, 0.7, 1e-3, 2.0},
          {Gold, 0.4, 1e-3, 0.5},
          {Platinum, 0.1, 1e-4, 0.05},
          {Palladium, 0.1, 1e-4, 0.05}}},
        {"Блоки и узлы",
         15,
         {"{Блок питания БП|Блок управления БУ|Блок коммутации БК|Блок индикации БИ|Модуль М|Узел "
          "У|"
          "Субблок СБ}-{1-99}{|А|М|-1|-2} {ЕИ|ЮЛ|АЛ|ЯЮ|ЕЯ}{2|3|5}.{087-499}.{001-199}"},
         {},
         {},
         {{Silver, 0.8, 0.01, 5.0},
          {Gold, 0.6, 1e-3, 1.0},
          {Palladium, 0.3, 1e-3, 0.5},
          {Platinum, 0.1, 1e-4, 0.1}},
         kKitUnit,
         false,
         true},
        {"Платы и ячейки",
         10,
         {"{Плата|Ячейка|Ячейка ЯЧ|Плата ТЭЗ|Кассета|Плата печатная} {ЕИ|ЮЛ|АЛ|ЯЮ|ЕЯ}{5|6|7}."
          "{100-999}.{001-299}{||-01|-02}"},
         {},
         {},
         {{Gold, 0.7, 1e-3, 0.5}, {Silver, 0.7, 1e-3, 1.0}, {Palladium, 0.2, 1e-4, 0.1}},
         kKitUnit,
         false,
         true},
        {"Приборы и аппаратура",
         5,
         {"{Осциллограф С1|Вольтметр В7|Генератор Г4|Частотомер Ч3|Источник питания Б5|Генератор "
          "Г3}"
          "-{1-120}{|А|М|/1}"},
         {},
         {},
         {{Silver, 0.8, 0.1, 20.0},
          {Gold, 0.7, 0.01, 5.0},
          {Palladium, 0.4, 1e-3, 2.0},
          {Platinum, 0.2, 1e-3, 0.5}},
         kKitUnit,
         false,
         true},
    };
    return defs;
}

std::vector<NamePattern> compile(const std::vector<const char*>& patterns) {
    std::vector<NamePattern> compiled;
    for (const char* p : patterns) {
        compiled.emplace_back(p);
    }
    return compiled;
}

// Built at the first call and kept for the whole run, in the order of kindDefs(), so references
// and indexes into it stay valid.
const std::vector<Kind>& kinds() {
    static const std::vector<Kind> all = [] {
        std::vector<Kind> list;
        for (const KindDef& d : kindDefs()) {
            list.push_back(Kind{QString::fromUtf8(d.group), double(d.weight), compile(d.names),
                                compile(d.packages), compile(d.documents), d.metals, d.unit,
                                d.series, d.kit});
        }
        return list;
    }();
    return all;
}

// ---------------------------------------------------------------- reference tables

struct CodeName {
    int code;
    const char* shortName;
    const char* fullName;
};

// Codes 1 to 4 have to match the Unit enum, from which the generated rows take their unit.
const CodeName kUnits[] = {{1, "шт", "штука"},   {2, "компл", "комплект"}, {3, "кг", "килограмм"},
                           {4, "м", "метр"},     {5, "г", "грамм"},        {6, "пара", "пара"},
                           {7, "уп", "упаковка"}};

// The code of a source is its position plus one. Items draw kist from 1 to the size of this list,
// so a text added here comes into use without further changes, but it alters the draws of existing
// items.
const char* const kSources[] = {"Паспорт изделия",
                                "Справочник",
                                "Этикетка",
                                "Формуляр",
                                "Технические условия",
                                "Сведения предприятия-изготовителя",
                                "Акт химического анализа",
                                "Письмо поставщика",
                                "Отраслевой справочник",
                                "Расчёт по чертежам"};

// Used in order, one qualifier for a full round of kinds, to name the groups beyond the first
// round.
const char* const kGroupQualifiers[] = {"общего применения",
                                        "специального назначения",
                                        "импортные",
                                        "в металлокерамическом корпусе",
                                        "в пластмассовом корпусе",
                                        "бескорпусные",
                                        "с позолоченными выводами",
                                        "категории качества «ВП»",
                                        "категории качества «ОТК»",
                                        "выпуска до 1980 г.",
                                        "выпуска 1980–1990 гг.",
                                        "выпуска после 1990 г.",
                                        "малогабаритные",
                                        "мощные",
                                        "высокочастотные",
                                        "из комплектов ЗИП",
                                        "снятые с производства",
                                        "из ремонтного фонда"};

// ---------------------------------------------------------------- groups and suppliers

struct Group {
    int code;
    QString name;
    // Index into kinds().
    int kind;
    // Relative chance that an item falls into this group.
    double weight;
    // Counted up by ItemMaker::next() and read by selectGroups(), which must therefore run after
    // the items are made.
    int items = 0;
    bool selected = false;
};

int groupCode(int index, int count) {
    // Spread the codes over 1..9999 so that four-digit codes occur, at most 50 apart.
    const int step = count > 1 ? std::clamp(9998 / (count - 1), 1, 50) : 1;
    return 1 + index * step;
}

int commonCount(int count, double share) {
    // Rounds up: 85% of 30 groups makes 26 common ones.
    return int(std::ceil(count * share));
}

// One group per kind, then sub-kinds. The base groups and the first 85% of all groups are the same
// at every site; the rest are a site's own.
std::vector<Group> makeGroups(int count, quint32 seed) {
    const std::vector<Kind>& all = kinds();
    const int kindCount = int(all.size());
    const int qualifiers = int(std::size(kGroupQualifiers));
    std::vector<int> perKind(size_t(kindCount), 0);
    std::vector<Group> groups;
    for (int i = 0; i < count; ++i) {
        // The first round has one group for each kind, then the kinds repeat in the same order.
        // With fewer groups than kinds the later kinds get no group and turn up only as components
        // of kits.
        const int kind = i < kindCount ? i : (i - kindCount) % kindCount;
        ++perKind[size_t(kind)];
        QString name = all[size_t(kind)].group;
        if (i >= kindCount) {
            const int sub = (i - kindCount) / kindCount;
            name += QLatin1Char(' ') + QString::fromUtf8(kGroupQualifiers[sub % qualifiers]);
            // Once the qualifiers are used up they start again with a section number. There are 24
            // kinds and 18 qualifiers, so this begins at group index 24 + 24 * 18 = 456 with
            // section 2, and the names stay distinct.
            if (sub >= qualifiers) {
                name += QStringLiteral(" (раздел %1)").arg(sub / qualifiers + 1);
            }
        }
        groups.push_back(Group{groupCode(i, count), name, kind, 0});
    }
    // The weights of all groups come from the common stream, including groups that get a name of
    // the site's own below. The common items are drawn by these weights and would otherwise land
    // in different groups at each site.
    Random shared = stream(kCommonSeed, 1);
    for (Group& g : groups) {
        // The groups of a kind share its weight, each varied by a factor from 0.3 up to 1.7. The
        // factor averages 1, so the share of the kind as a whole stays about the same.
        g.weight =
            all[size_t(g.kind)].weight / perKind[size_t(g.kind)] * (0.3 + 1.4 * shared.uniform());
    }
    static const NamePattern local(
        "{поступившие от цеха|из фонда участка|на хранении склада|"
        "из ЗИП цеха|по актам отдела} №{1-99}");
    Random own = stream(seed, 2);
    // Starts with the names given above, including those about to be replaced, so a new name
    // cannot match any of them.
    QSet<QString> used;
    for (const Group& g : groups) {
        used.insert(g.name);
    }
    // Renames the tail of the list only; code, kind and weight stay. Of 100 groups those with
    // index 85 to 99 are renamed. With 24 groups the start is already the end, as the base groups
    // are left alone.
    for (int i = std::max(kindCount, commonCount(count, 0.85)); i < count; ++i) {
        QString name;
        // The pattern has 5 * 99 = 495 endings for a kind. Even at 9999 groups a kind has only
        // about 63 groups to rename, so a free name is found.
        do {
            name =
                all[size_t(groups[size_t(i)].kind)].group + QStringLiteral(", ") + local.make(own);
        } while (used.contains(name));
        used.insert(name);
        groups[size_t(i)].name = name;
    }
    return groups;
}

QString supplierName(Random& random) {
    static const NamePattern pattern(
        "{АО|ОАО|ЗАО|ПАО|ФГУП|ООО|НПО|АООТ} «{Завод|НПП|НИИ|Опытный завод|Радиозавод|Приборный "
        "завод|Завод радиодеталей|Комбинат|Электромеханический завод} {Протон|Квант|Импульс|Рубин|"
        "Сигнал|Вектор|Кристалл|Гранит|Ритм|Авангард|Позитрон|Электрон|Вымпел|Заря|Восход|Полюс|"
        "Меридиан|Феникс|Альтаир|Орион|Сатурн|Зенит|Луч|Эталон|Прогресс|Старт|Темп|Маяк|Каскад|"
        "Аргон|Радон|Гамма|Дельта|Сириус|Спектр|Фотон|Кварц|Циклон|Электроприбор|Радиодеталь}"
        "{||||-М|-Т|-Север|-Юг|-Восток|-Сибирь|-Урал|-Волга|-Центр|-1|-2|-3}»");
    return pattern.make(random);
}

// Names of the suppliers by code - 1: the first 80% the same at every site, the rest its own.
std::vector<QString> makeSuppliers(int count, quint32 seed) {
    std::vector<QString> names;
    QSet<QString> used;
    Random shared = stream(kCommonSeed, 3);
    Random own = stream(seed, 4);
    // The common names are made first and checked only against each other, so they do not depend
    // on the seed. Nor do they depend on the count: sites with 20 and with 100 suppliers agree on
    // codes 1 to 16.
    const int common = commonCount(count, 0.8);
    for (int i = 0; i < count; ++i) {
        Random& random = i < common ? shared : own;
        QString name;
        int tries = 0;
        do {
            name = supplierName(random);
            // When 50 tries have found no free name, the supplier's code is appended, which sets
            // the name apart and ends the search even when the pattern is nearly used up.
            if (++tries > 50) {
                name += QStringLiteral(" №%1").arg(i + 1);
            }
        } while (name.size() > 50 || used.contains(name));
        used.insert(name);
        names.push_back(name);
    }
    return names;
}

// ---------------------------------------------------------------- items

struct Row {  // an item or a kit component
    QString name;
    // kNone leaves the field empty, while 0 is written as a value. For the key the two count as
    // the same.
    int year = kNone;
    int kpost = kNone;
    int kei = kNone;
    // In grams per unit, indexed by Metal. NaN is an empty field and 0 a stated zero.
    Masses masses{};
    int nv = kNone;
    // For a component, how many of it one kit holds; for a kit, the number of its component rows.
    int kold = kNone;
    QString tu;
    QString tipk;
    QString ser;
    int kop = kNone;
    QString date;  // ISO, empty for none
};

// A row of the main table. The fields added here belong to items alone, while the inherited ones
// are filled in the same way for components.
struct Item : Row {
    int kgr = kNone;
    int kist = kNone;
    int otmet = kNone;
    int kol = kNone;
    // Empty unless makeKit() has run for the item.
    std::vector<Row> parts;
};

// Needs a value above zero because of the logarithm. For 0.012345 and 3 digits the exponent is -1,
// the scale 10^4, and 123.45 rounds to 123, giving 0.0123.
double roundSignificant(double value, int digits) {
    const double scale = std::pow(10.0, digits - int(std::ceil(std::log10(value))));
    return std::round(value * scale) / scale;
}

// 64-bit FNV-1a over the upper-case name, year and supplier: equal for keys the table refuses.
quint64 keyHash(const Row& row) {
    quint64 h = 0xCBF29CE484222325ULL;
    const auto mix = [&h](quint64 v) {
        h ^= v;
        h *= 0x100000001B3ULL;
    };
    // Taking the upper case makes a name typed in small letters count as the same key as its usual
    // form.
    for (QChar c : row.name.toUpper()) {
        mix(c.unicode());
    }
    // An empty year and year 0 fold into one value, and likewise for the supplier. The offsets
    // lift both numbers above the 16-bit character codes and apart from each other, so a year
    // cannot be taken for a character of the name.
    mix(0x10000 + quint64(std::max(row.year, 0)));
    mix(0x20000 + quint64(std::max(row.kpost, 0)));
    return h;
}

// Draws items one after the other and remembers the keys it has given out. It begins with the
// common stream and changes to the site's own when startOwnItems() is called; the weights and the
// set of keys carry over, so own items cannot repeat a common one.
class ItemMaker {
public:
    ItemMaker(const DemoOptions& options, const std::vector<Group>& groups, int suppliers)
        : common_(stream(kCommonSeed, 5)),
          own_(stream(options.seed, 5)),
          groupPick_(groupWeights(groups)),
          supplierPick_(supplierWeights(suppliers)) {
        std::vector<double> partWeights;
        for (const Kind& k : kinds()) {
            // Kits get weight zero here and so are not drawn as components, which keeps kits from
            // nesting.
            partWeights.push_back(k.kit ? 0.0 : k.weight);
        }
        partKindPick_ = std::make_unique<WeightedPick>(partWeights);
    }

    // Items made after this call are the site's own; those before are the same at every site.
    void startOwnItems() { random_ = &own_; }

    // The next item with a key not used before; its group's count goes up.
    Item next(std::vector<Group>& groups) {
        // The groups must be the same list, in the same order, as the one given to the
        // constructor, because only their weights were copied there. A refused try has already
        // used up random numbers, and the next one goes on from that point.
        for (int tries = 0; tries < 1000; ++tries) {
            const int g = groupPick_(*random_);
            Item item = makeItem(groups[size_t(g)]);
            // Two different keys with the same hash would only cause another draw, so comparing
            // hashes is enough to keep the keys unique.
            if (keys_.insert(keyHash(item)).second) {
                ++groups[size_t(g)].items;
                return item;
            }
        }
        // With few suppliers and very many items the free combinations of name, year and supplier
        // run short; a thousand refusals in a row are taken as the sign of it.
        throw db::AppError(QStringLiteral("Слишком много изделий для такого числа поставщиков"));
    }

private:
    static std::vector<double> groupWeights(const std::vector<Group>& groups) {
        std::vector<double> weights;
        for (const Group& g : groups) {
            weights.push_back(g.weight);
        }
        return weights;
    }

    // A few large suppliers and many small ones.
    static std::vector<double> supplierWeights(int count) {
        std::vector<int> rank;
        for (int i = 0; i < count; ++i) {
            rank.push_back(i + 1);
        }
        // Shuffles the ranks so that the large suppliers are spread over the codes instead of
        // holding the lowest ones. The constant seed gives a supplier code the same rank at all
        // sites with equally many suppliers.
        Random random = stream(kCommonSeed, 6);
        for (int i = count - 1; i > 0; --i) {
            std::swap(rank[size_t(i)], rank[size_t(random.below(i + 1))]);
        }
        std::vector<double> weights;
        for (int r : rank) {
            // Rank 1 weighs 1 and rank 10 about 0.126, so the weight falls off slowly and small
            // suppliers still occur.
            weights.push_back(1.0 / std::pow(double(r), 0.9));
        }
        return weights;
    }

    // The supplier and the source are codes counted from 1, which is why the picked index is
    // raised by one. The group is stored by its code and not by its index.
    Item makeItem(const Group& group) {
        const Kind& kind = kinds()[size_t(group.kind)];
        Item item;
        item.kgr = group.code;
        item.year = makeYear();
        item.kpost = supplierPick_(*random_) + 1;
        item.kist = random_->chance(0.9) ? random_->range(1, int(std::size(kSources))) : kNone;
        fillRow(item, kind);
        // Must come after fillRow(), because a kit replaces the masses, the unit and the count set
        // there. One in ten items of a kit kind stays without components.
        if (kind.kit && random_->chance(0.9)) {
            makeKit(item);
        }
        // Comes last so that the series has already been read from the name in its usual form. The
        // components need no update: they take the kit's name when they are written.
        if (random_->chance(0.003)) {
            item.name = item.name.toLower();  // typed in by hand
        }
        return item;
    }

    // Gives kNone, 0 or a year from 1965 to 2024. The mean of two draws favours the middle of the
    // span, around 1995: draws of 0.25 and 0.5 give 0.375 * 60 = 22.5 and so 1987.
    int makeYear() {
        if (random_->chance(0.03)) {
            return kNone;
        }
        if (random_->chance(0.02)) {
            return 0;
        }
        // Most of the stock dates from the seventies to the nineties.
        return 1965 + int((random_->uniform() + random_->uniform()) / 2 * 60);
    }

    // Fills what items and components have in common. The year must be set beforehand, because the
    // entry date depends on it.
    void fillRow(Row& row, const Kind& kind) {
        row.name = random_->pick(kind.names).make(*random_);
        row.kei = kind.unit;
        row.masses = makeMasses(kind);
        row.nv = makeReturnNorm();
        if (!kind.packages.empty() && random_->chance(0.7)) {
            row.tipk = random_->pick(kind.packages).make(*random_);
        }
        if (!kind.documents.empty() && random_->chance(0.6)) {
            row.tu = random_->pick(kind.documents).make(*random_);
        }
        if (kind.series && random_->chance(0.9)) {
            // Takes the leading non-digits and the first run of digits: "КР1533ЛА3" gives the
            // series "КР1533".
            static const QRegularExpression series(QStringLiteral("^\\D*\\d+"));
            row.ser = series.match(row.name).captured(0);
        }
        row.kop = random_->chance(0.9) ? random_->range(1, 12) : kNone;
        if (random_->chance(0.85)) {
            // The entry date lies between 1 January of this year and the end of 2024, so it never
            // precedes the item's own year. An empty or zero year counts as 1996. Generated years
            // end at 2024, so the span is never negative.
            const int firstYear = std::max(row.year, 1996);
            const qint64 from = QDate(firstYear, 1, 1).toJulianDay();
            const qint64 to = QDate(2024, 12, 31).toJulianDay();
            row.date = QDate::fromJulianDay(from + random_->range(0, int(to - from)))
                           .toString(Qt::ISODate);
        }
    }

    Masses makeMasses(const Kind& kind) {
        // Decided once for the row: the metals not drawn below are either all stated as zero or
        // all left empty.
        const double absent = random_->chance(0.3) ? 0.0 : kEmpty;
        Masses masses;
        masses.fill(absent);
        bool any = false;
        for (const MetalShare& share : kind.metals) {
            if (random_->chance(share.chance)) {
                masses[share.metal] = roundSignificant(random_->logUniform(share.low, share.high),
                                                       random_->range(2, 4));
                any = true;
            }
        }
        // A row for which no metal was drawn mostly gets the main metal of its kind after all, so
        // only a few rows end up without any.
        if (!any && random_->chance(0.9)) {
            const MetalShare& main = kind.metals.front();
            masses[main.metal] = roundSignificant(random_->logUniform(main.low, main.high), 3);
        }
        return masses;
    }

    // About 8% of the rows have no value, 45% have zero, 3% one of the rarer values and the
    // remaining 44% a usual one. Repeated entries in the lists raise the chance of that value: 100
    // makes up 3 of the 11 usual entries.
    int makeReturnNorm() {
        const double p = random_->uniform();
        if (p < 0.08) {
            return kNone;
        }
        if (p < 0.53) {
            return 0;
        }
        if (p < 0.56) {
            static const std::vector<int> odd = {50, 70, 75, 80, 85};
            return random_->pick(odd);
        }
        static const std::vector<int> usual = {100, 100, 100, 98, 98, 95, 95, 90, 92, 97, 99};
        return random_->pick(usual);
    }

    // Components of a kit: its own masses are the sums over them.
    void makeKit(Item& kit) {
        const int count = random_->range(2, 14);
        // Keys are unique within one kit only. The same component may appear in other kits or as
        // an item of its own.
        QSet<quint64> used;
        Masses total{};
        while (int(kit.parts.size()) < count) {
            // For a kit from 1990 the years run from 1982 to 1990, for one from 1968 from 1965 to
            // 1968. A kit without a usable year gives no bounds, so its components draw theirs
            // freely.
            Row part;
            // Components are as old as the kit or a few years older.
            part.year =
                kit.year > 0 ? random_->range(std::max(1965, kit.year - 8), kit.year) : makeYear();
            // Half of the components come from the supplier of the kit itself.
            part.kpost = random_->chance(0.5) ? kit.kpost : supplierPick_(*random_) + 1;
            fillRow(part, kinds()[size_t((*partKindPick_)(*random_))]);
            part.kold = random_->range(1, 20);
            // A repeated component is dropped and drawn again, so the kit still reaches its full
            // count.
            if (used.contains(keyHash(part))) {
                continue;
            }
            used.insert(keyHash(part));
            for (int m = 0; m < kMetals; ++m) {
                // Leaves out empty masses too, since NaN > 0 is false; adding one would turn the
                // whole sum into NaN. Five pieces of 0.02 g add 0.1 g.
                if (part.masses[m] > 0) {
                    total[m] += part.masses[m] * part.kold;
                }
            }
            kit.parts.push_back(std::move(part));
        }
        for (int m = 0; m < kMetals; ++m) {
            // Replaces the masses that fillRow() gave the kit. A metal found in none of the
            // components is left empty and not set to zero.
            kit.masses[m] = total[m] > 0 ? roundSignificant(total[m], 4) : kEmpty;
        }
        kit.kold = count;
        kit.kei = random_->chance(0.8) ? kKitUnit : kPieceUnit;
    }

    Random common_;
    Random own_;
    // Points to a member of this same object, so an ItemMaker must stay where it was built: in a
    // moved one the pointer would still lead to the old object.
    Random* random_ = &common_;
    WeightedPick groupPick_;
    WeightedPick supplierPick_;
    // Held by pointer because WeightedPick has no default constructor and its weights are
    // collected in the constructor's body.
    std::unique_ptr<WeightedPick> partKindPick_;
    // Hashes of the keys of all items returned so far, common and own together.
    std::unordered_set<quint64> keys_;
};

// Print marks and quantities are each site's own work.
void markItems(std::vector<Item>& items, quint32 seed) {
    // Uses a stream apart from those of ItemMaker, so marks can change without changing the items
    // themselves.
    Random random = stream(seed, 8);
    for (Item& item : items) {
        item.otmet = random.chance(0.15) ? kNone : 0;
        item.kol = random.chance(0.9) ? kNone : 0;
        // About one item in 200 is marked for printing, and nine out of ten of these get a
        // quantity from 1 to 500. This replaces the values set just above.
        if (random.chance(0.005)) {
            item.otmet = 1;
            item.kol = random.chance(0.1) ? kNone : random.range(1, 500);
        }
    }
}

// Selects groups in random order until about `share` of the items lie in selected groups.
void selectGroups(std::vector<Group>& groups, int items, double share, quint32 seed) {
    // A share of zero or less leaves all groups unselected, without the fallback to the smallest
    // one at the end.
    if (share <= 0) {
        return;
    }
    std::vector<int> order(groups.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = int(i);
    }
    Random random = stream(seed, 7);
    for (int i = int(order.size()) - 1; i > 0; --i) {
        std::swap(order[size_t(i)], order[size_t(random.below(i + 1))]);
    }
    const double target = share * items;
    // Tolerance of 2% of the items, at least one item. For 10000 items and a share of 0.3 the
    // target is 3000: the search stops from 2800 on and accepts no group that would lead beyond
    // 3200.
    const double slack = std::max(1.0, 0.02 * items);
    double selected = 0;
    for (int g : order) {
        if (selected >= target - slack) {
            break;
        }
        // A group that is too large is passed over, not the end of the search; a smaller one later
        // in the order may still fit.
        if (selected + groups[size_t(g)].items <= target + slack) {
            groups[size_t(g)].selected = true;
            selected += groups[size_t(g)].items;
        }
    }
    // Also reached when the target is no larger than the slack, as the loop then stops at once:
    // for 10000 items and a share of 0.01 the target is 100 and the slack 200.
    if (selected == 0) {
        // Every group is larger than the share: take the smallest one.
        auto smallest =
            std::min_element(groups.begin(), groups.end(),
                             [](const Group& a, const Group& b) { return a.items < b.items; });
        smallest->selected = true;
    }
}

// ---------------------------------------------------------------- storage order

using Collator = std::unique_ptr<UCollator, decltype(&ucol_close)>;

// The deleter is part of the type, so the ICU collator is closed on each way out, including when
// an error is thrown.
Collator russianCollator() {
    UErrorCode status = U_ZERO_ERROR;
    Collator collator(ucol_open("ru", &status), &ucol_close);
    if (U_FAILURE(status)) {
        throw db::AppError(
            QStringLiteral("Не удалось загрузить правила сравнения русского текста"));
    }
    // At secondary strength differences of upper and lower case are ignored, so a name typed in
    // small letters sorts together with its usual spelling.
    ucol_setStrength(collator.get(), UCOL_SECONDARY);
    return collator;
}

// Turns a name into bytes whose plain comparison follows the collation. Computing the key once for
// each item is cheaper than calling the collator in each comparison of the sort.
QByteArray sortKey(const UCollator* collator, const QString& text) {
    QByteArray key(64, Qt::Uninitialized);
    const auto* chars = reinterpret_cast<const UChar*>(text.utf16());
    int32_t length = ucol_getSortKey(collator, chars, int32_t(text.size()),
                                     reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
    // ICU reports the length it needs even when the buffer is too small. Names whose key fits into
    // 64 bytes take one call; for longer ones the buffer grows and the key is made again.
    if (length > key.size()) {
        key.resize(length);
        length = ucol_getSortKey(collator, chars, int32_t(text.size()),
                                 reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
    }
    key.resize(length);
    return key;
}

// The order in which items are written: as after an optimise (by the item key), followed by the
// items entered since, in order of entry.
std::vector<int> storageOrder(const std::vector<Item>& items) {
    const QString lastOptimise = QStringLiteral("2023-06-01");
    // The key holds the entry date for late items and the collation key for the others. The two
    // kinds are never compared with each other, because the flag is compared first.
    struct Entry {
        bool late;
        QByteArray key;
        int year;
        int kpost;
        int index;
    };
    const Collator collator = russianCollator();
    std::vector<Entry> entries;
    entries.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        // ISO dates sort as text in the order of time. An empty date is less than any other, so
        // items without one count as early.
        const bool late = item.date >= lastOptimise;
        entries.push_back(Entry{late,
                                late ? item.date.toLatin1() : sortKey(collator.get(), item.name),
                                std::max(item.year, 0), std::max(item.kpost, 0), int(i)});
    }
    // Early items come first, by name, year and supplier, with empty numbers folded to 0 as in
    // keyHash(). Late items follow by date. The index settles the remaining ties, so no two
    // entries compare equal and the result does not depend on how std::sort treats equals.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.late != b.late) {
            return b.late;
        }
        if (a.key != b.key) {
            return a.key < b.key;
        }
        if (a.late) {
            return a.index < b.index;
        }
        return std::tie(a.year, a.kpost, a.index) < std::tie(b.year, b.kpost, b.index);
    });
    std::vector<int> order;
    order.reserve(entries.size());
    for (const Entry& e : entries) {
        order.push_back(e.index);
    }
    return order;
}

// A random order of the items, the same for the same seed.
std::vector<int> shuffledOrder(size_t count, quint32 seed) {
    std::vector<int> order(count);
    for (size_t i = 0; i < count; ++i) {
        order[i] = int(i);
    }
    // Swaps each place, from the last down, with a random one at or before it, which makes all
    // orders about equally likely.
    Random random = stream(seed, 9);
    for (int i = int(count) - 1; i > 0; --i) {
        std::swap(order[size_t(i)], order[size_t(random.below(i + 1))]);
    }
    return order;
}

// ---------------------------------------------------------------- writing

QVariant integer(int value) {
    // An invalid QVariant stands for an empty field. Zero is a real value here and is passed on as
    // such; the same holds for mass().
    return value == kNone ? QVariant() : QVariant(qint64(value));
}
QVariant text(const QString& value) {
    return value.isEmpty() ? QVariant() : QVariant(value);
}
QVariant mass(double value) {
    return std::isnan(value) ? QVariant() : QVariant(value);
}

// The order must match the calls in addRow(), and the seven qty columns must follow the order of
// the Metal enum.
const char* const kRowColumns =
    "kei, qty_zl, qty_sr, qty_pl, qty_pd, qty_ry, qty_ro, qty_ir, nv, kold, tu, tipk, ser, kop, "
    "date_enter";

// Writes rows through statements of many rows each: with one statement per row, opening and
// closing the statement journal that the text-cutting triggers ask for takes a fifth of the time.
class BatchInsert {
public:
    static constexpr int kRows = 64;

    // Table and database schema bear the same name. The number of columns is found by counting
    // commas, so the column list must not contain any for other purposes.
    BatchInsert(db::Connection& connection, const QString& table, const QString& columns)
        : connection_(connection),
          table_(table),
          columns_(columns),
          width_(int(columns.count(QLatin1Char(','))) + 1),
          full_(connection.prepare(sql(kRows))) {}

    // Values are collected in column order; endRow() must follow once all columns of a row are
    // added.
    void add(const QVariant& value) { pending_ << value; }
    void endRow() {
        // Writes only when 64 full rows have gathered. For the main table that means 22 columns
        // and 1408 values in one statement.
        if (pending_.size() == width_ * kRows) {
            write(full_);
        }
    }
    // Must be called once after the last row, or the rows still waiting are lost. It prepares a
    // shorter statement for them: 220 values at 22 columns make 10 rows.
    void finish() {
        if (!pending_.isEmpty()) {
            db::Statement rest = connection_.prepare(sql(int(pending_.size()) / width_));
            write(rest);
        }
    }

private:
    QString sql(int rows) const {
        QStringList marks;
        for (int i = 0; i < width_; ++i) {
            marks << QStringLiteral("?");
        }
        const QString row = QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
        QStringList values;
        for (int i = 0; i < rows; ++i) {
            values << row;
        }
        // A refused row rolls the whole load back, so no statement needs to be undone alone.
        return QStringLiteral("INSERT OR ROLLBACK INTO \"%1\".\"%1\" (%2) VALUES %3")
            .arg(table_, columns_, values.join(QLatin1Char(',')));
    }
    // The reset makes the statement ready for the next batch, and clearing the list starts that
    // batch empty.
    void write(db::Statement& statement) {
        statement.bindAll(pending_);
        statement.run();
        statement.reset();
        pending_.clear();
    }

    db::Connection& connection_;
    QString table_;
    QString columns_;
    int width_;
    // Declared after the table, the columns and the width, because its initialiser calls sql(),
    // which reads all three.
    db::Statement full_;
    QVariantList pending_;
};

// Adds the fields that items and components share.
void addRow(BatchInsert& insert, const Row& row) {
    insert.add(integer(row.kei));
    // The array is walked in the order of the Metal enum, gold first and iridium last, which has
    // to be the order of the qty columns.
    for (double m : row.masses) {
        insert.add(mass(m));
    }
    insert.add(integer(row.nv));
    insert.add(integer(row.kold));
    insert.add(text(row.tu));
    insert.add(text(row.tipk));
    insert.add(text(row.ser));
    insert.add(integer(row.kop));
    insert.add(text(row.date));
    // Ends the row, so the columns that come before the shared ones must have been added by the
    // caller already.
    insert.endRow();
}

void run(db::Statement& statement) {
    statement.run();
    statement.reset();
}

// Writes the four lookup tables. Sources and suppliers are numbered from 1 by position, the same
// numbering that ItemMaker uses when it draws kist and kpost.
void writeReferences(db::Connection& connection, const std::vector<Group>& groups,
                     const std::vector<QString>& suppliers) {
    db::Statement units = connection.prepare(
        QStringLiteral("INSERT INTO edizm.edizm (kei, nkei, nei) VALUES (?, ?, ?)"));
    for (const CodeName& u : kUnits) {
        units.bind(1, u.code)
            .bind(2, QString::fromUtf8(u.shortName))
            .bind(3, QString::fromUtf8(u.fullName));
        run(units);
    }
    db::Statement sources = connection.prepare(
        QStringLiteral("INSERT INTO sources.sources (kist, nist) VALUES (?, ?)"));
    for (int i = 0; i < int(std::size(kSources)); ++i) {
        sources.bind(1, i + 1).bind(2, QString::fromUtf8(kSources[i]));
        run(sources);
    }
    db::Statement post =
        connection.prepare(QStringLiteral("INSERT INTO post.post (kpost, npost) VALUES (?, ?)"));
    for (int i = 0; i < int(suppliers.size()); ++i) {
        post.bind(1, i + 1).bind(2, suppliers[size_t(i)]);
        run(post);
    }
    db::Statement group = connection.prepare(
        QStringLiteral("INSERT INTO groups.groups (kgr, ngr, sel) VALUES (?, ?, ?)"));
    for (const Group& g : groups) {
        group.bind(1, g.code).bind(2, g.name).bind(3, g.selected ? 1 : 0);
        run(group);
    }
}

void writeItems(db::Connection& connection, const std::vector<Item>& items,
                const DemoOptions& options) {
    BatchInsert main(
        connection, QStringLiteral("main"),
        QStringLiteral("nizd, kgr, year, kpost, kist, otmet, kol, ") + QLatin1String(kRowColumns));
    // A component row begins with the key of its kit (name, year, supplier), followed by the
    // component's own name, year and supplier.
    BatchInsert part(
        connection, QStringLiteral("mainsub"),
        QStringLiteral("nsb, yearsb, kpostsb, nizd, year, kpost, ") + QLatin1String(kRowColumns));
    const std::vector<int> order =
        options.ordered ? storageOrder(items) : shuffledOrder(items.size(), options.seed);
    for (int index : order) {
        // The values below must stay in the order of the columns listed for the table. Nothing
        // checks this, as only their number enters the statement.
        const Item& item = items[size_t(index)];
        for (const QVariant& v :
             {QVariant(item.name), integer(item.kgr), integer(item.year), integer(item.kpost),
              integer(item.kist), integer(item.otmet), integer(item.kol)}) {
            main.add(v);
        }
        addRow(main, item);
        // The two batches fill up independently, so components may be written before the row of
        // their kit or after it.
        for (const Row& p : item.parts) {
            for (const QVariant& v : {QVariant(item.name), integer(item.year), integer(item.kpost),
                                      QVariant(p.name), integer(p.year), integer(p.kpost)}) {
                part.add(v);
            }
            addRow(part, p);
        }
    }
    // Both batches usually hold an unfinished remainder at this point. It has to be written before
    // the caller commits.
    main.finish();
    part.finish();
}

}  // namespace

namespace {

// The demo catalogue is written into empty tables only: it never mixes with a site's own rows.
void requireEmptyTables(db::Connection& connection, const QString& dataFolder) {
    // EXISTS stops at the first row found, so the check stays quick on large tables.
    for (const db::TableDef& table : catalogue::allTables()) {
        const bool holdsRows =
            connection
                .scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM \"%1\".\"%1\")")
                            .arg(table.tableName))
                .toBool();
        if (holdsRows) {
            // Both texts go into one arg() call, so a percent sign followed by a digit in the
            // folder's path is not taken for a placeholder.
            throw db::AppError(QStringLiteral("В папке %1 уже есть данные (таблица %2 не пуста). "
                                              "Примерный каталог записывается только в новую "
                                              "папку или в папку с пустыми таблицами.")
                                   .arg(QDir::toNativeSeparators(dataFolder), table.fileName));
        }
    }
}

}  // namespace

int demoGroupCount(const DemoOptions& options) {
    // A count of zero or less means "choose one": a group for each 5000 items, but at least one
    // for each kind. A million items give 200 groups, 100000 items give 24.
    return options.groups > 0 ? options.groups
                              : std::max(int(kinds().size()), options.items / 5000);
}

int demoSupplierCount(const DemoOptions& options) {
    // By default one supplier for each 500 items and at least 20: a million items give 2000.
    return options.suppliers > 0 ? options.suppliers : std::max(20, options.items / 500);
}

// Makes the whole catalogue in memory before the folder is opened, so a refused size or a failed
// draw leaves the folder untouched. Errors are thrown as db::AppError with a message for the user.
void fillDemoCatalogue(const QString& dataFolder, const DemoOptions& options) {
    const int groupCount = demoGroupCount(options);
    const int supplierCount = demoSupplierCount(options);
    // Must come before the groups are made and the items are reserved: the group codes are limited
    // to 9999, and a negative number of items would turn into a huge size.
    if (options.items < 0 || groupCount > 9999 || supplierCount > 1000000) {
        throw db::AppError(QStringLiteral(
            "Неверный размер каталога: число групп должно быть не больше 9999, поставщиков — не "
            "больше 1000000"));
    }
    std::vector<Group> groups = makeGroups(groupCount, options.seed);
    const std::vector<QString> suppliers = makeSuppliers(supplierCount, options.seed);
    std::vector<Item> items;
    items.reserve(size_t(options.items));
    // Reads the weights of the groups, so these must be final by now. The items themselves are
    // added to the same list by next().
    ItemMaker maker(options, groups, supplierCount);
    // Most items are the same at every site, as copies of one catalogue kept apart.
    const int common = int(options.items * kCommonItemShare);
    for (int i = 0; i < options.items; ++i) {
        // The change happens just before the item with this index is drawn. If the common part is
        // empty, as with a single item, it happens before the first one.
        if (i == common) {
            maker.startOwnItems();
        }
        items.push_back(maker.next(groups));
    }
    // From here on the items exist in full. The selection needs the item counts that the loop
    // above has gathered in the groups.
    markItems(items, options.seed);
    selectGroups(groups, options.items, options.selectedItemShare, options.seed);

    db::Connection connection;
    catalogue::openDataFolder(connection, dataFolder);
    // Comes before the transaction, so nothing has been written when a folder with data is
    // refused.
    requireEmptyTables(connection, dataFolder);
    // For the bulk load only: a larger cache, as the indexes are written in random order, and
    // statement journals in memory (the text-cutting triggers make every INSERT keep one).
    for (const QString& schema : connection.schemas()) {
        // SQLite reads a negative cache size as KiB, so this allows 64 MiB for each schema. The
        // setting belongs to the connection and is not stored in the files.
        connection.exec(QStringLiteral("PRAGMA \"%1\".cache_size = -65536").arg(schema));
    }
    connection.exec(QStringLiteral("PRAGMA temp_store = MEMORY"));
    // References, items and components are written under this one transaction and become permanent
    // together at the commit below.
    db::Transaction transaction(connection);
    writeReferences(connection, groups, suppliers);
    writeItems(connection, items, options);
    transaction.commit();
}

}  // namespace demo
