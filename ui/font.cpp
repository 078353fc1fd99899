#include "ui/font.h"

#include "runtime/cp1250.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>

namespace ui {
namespace {

constexpr char kGameFamily[] = "MS Sans Serif";
// The sans the game is drawn with where it is installed, and the Debian package that brings it.
constexpr char kWantedFamily[] = "Liberation Sans";
constexpr char kWantedPackage[] = "fonts-liberation";
const std::vector<std::string> kPreferred = {kWantedFamily, "DejaVu Sans", "Arial", "FreeSans",
                                             "Noto Sans"};

// The families resolved once, at start: each label's paint asks for its font.
QStringList& Chosen() {
    static QStringList chosen;
    return chosen;
}

// Whether the font of a name itself, not a font put in its place nor one merged in for a letter
// it lacks, draws a letter. Asked a family at a time, letter by letter, at start: each family's
// font is looked up once.
class Draws {
public:
    bool operator()(const std::string& family, char32_t letter) {
        if (!metrics_ || family != family_) {
            QFont font(QString::fromStdString(family));
            font.setStyleStrategy(QFont::NoFontMerging);
            family_ = family;
            itself_ = QFontInfo(font).family().compare(font.family(), Qt::CaseInsensitive) == 0;
            metrics_.emplace(font);
        }
        return itself_ && metrics_->inFontUcs4(uint(letter));
    }

private:
    std::string family_;
    bool itself_ = false;
    std::optional<QFontMetrics> metrics_;
};

} // namespace

std::u32string GameLetters() {
    std::u32string letters;
    for (int byte = 0x21; byte <= 0xFF; ++byte) {
        const std::u16string unit = runtime::Cp1250ToUtf16(runtime::AnsiString(1, char(byte)));
        if (unit.size() != 1)
            continue;
        const QChar c(unit[0]);
        if (c.isPrint() && !c.isSpace() && c.unicode() != 0xFFFD)
            letters.push_back(char32_t(c.unicode()));
    }
    return letters;
}

std::vector<std::string>
ChooseFamilies(const std::vector<std::string>& preferred, const std::vector<std::string>& installed,
               const std::u32string& letters,
               const std::function<bool(const std::string&, char32_t)>& has) {
    std::vector<std::string> candidates = preferred;
    for (const std::string& family : installed)
        if (std::find(candidates.begin(), candidates.end(), family) == candidates.end())
            candidates.push_back(family);
    // The letters each candidate lacks, counted until one lacks none.
    std::vector<std::u32string> lacking;
    for (const std::string& family : candidates) {
        std::u32string lacks;
        for (char32_t letter : letters)
            if (!has(family, letter))
                lacks.push_back(letter);
        if (lacks.empty())
            return {family};
        lacking.push_back(std::move(lacks));
    }
    size_t best = 0;
    for (size_t i = 1; i < candidates.size(); ++i)
        if (lacking[i].size() < lacking[best].size())
            best = i;
    if (candidates.empty() || lacking[best].size() == letters.size())
        return {};
    std::vector<std::string> families = {candidates[best]};
    for (char32_t letter : lacking[best]) {
        for (size_t i = 0; i < candidates.size(); ++i) {
            if (i == best || lacking[i].find(letter) != std::u32string::npos)
                continue;
            if (std::find(families.begin(), families.end(), candidates[i]) == families.end())
                families.push_back(candidates[i]);
            break;
        }
    }
    return families;
}

void InstallFontSubstitutes() {
    std::vector<std::string> installed;
    for (const QString& family : QFontDatabase::families(QFontDatabase::Latin))
        installed.push_back(family.toStdString());
    const std::u32string letters = GameLetters();
    Draws draws;
    const std::vector<std::string> families =
        ChooseFamilies(kPreferred, installed, letters, std::ref(draws));
    QStringList chosen;
    for (const std::string& family : families)
        chosen.push_back(QString::fromStdString(family));
    // Where even the best lacks letters, it is said once, here, at start.
    if (families.empty() || std::any_of(letters.begin(), letters.end(), [&](char32_t letter) {
            return !draws(families.front(), letter);
        }))
        std::fprintf(stderr,
                     "%s: no installed font has every letter of the game; it looks for %s, which "
                     "the package %s brings\n",
                     program_invocation_short_name, kWantedFamily, kWantedPackage);
    Chosen() = chosen;
    if (!chosen.isEmpty())
        QFont::insertSubstitutions(kGameFamily, chosen);
}

QFont GameFont(const std::string& family, int pixelHeight) {
    QFont font(QString::fromStdString(family));
    // A letter the first family lacks comes from the next that has it.
    if (family == kGameFamily && Chosen().size() > 1)
        font.setFamilies(Chosen());
    font.setPixelSize(pixelHeight > 0 ? pixelHeight : 11);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace ui
