/*
 * Assembles user-agent texts from weighted choices and random version numbers. Generate draws a
 * browser, then a system from that browser's usage row, and BrowserAgent builds the text in the
 * layout of that pair, calling the smaller methods for processors, languages and versions. The
 * only state is the source of the randomizer, which is asked anew on each use. Every draw moves
 * that randomizer on, so adding, dropping or reordering one changes all later results of a seed.
 */
#include "fakedata/datasets/useragentgenerator.h"

#include "fakedata/errors.h"
#include "fakedata/randomizer.h"

namespace vintrell::fakedata {

namespace {

/// One row of a usage table: keys and their weights, in the order they are walked.
struct Usage
{
    // The two lists are matched by index and must stay equally long.
    QStringList keys;
    QList<float> weights;
};

const Usage &osUsage(const QString &browser)
{
    static const Usage chrome{{QStringLiteral("win"), QStringLiteral("mac"), QStringLiteral("lin")}, {0.89f, 0.09f, 0.02f}};
    static const Usage firefox{{QStringLiteral("win"), QStringLiteral("mac"), QStringLiteral("lin")}, {0.83f, 0.16f, 0.01f}};
    static const Usage opera{{QStringLiteral("win"), QStringLiteral("mac"), QStringLiteral("lin")}, {0.91f, 0.03f, 0.06f}};
    static const Usage safari{{QStringLiteral("win"), QStringLiteral("mac")}, {0.04f, 0.96f}};
    static const Usage iexplorer{{QStringLiteral("win")}, {1.0f}};
    if (browser == u"chrome")
        return chrome;
    if (browser == u"firefox")
        return firefox;
    if (browser == u"opera")
        return opera;
    if (browser == u"safari")
        return safari;
    // An unknown browser shares this row, whose single key makes the result "win".
    return iexplorer;
}

const Usage &procUsage(const QString &os)
{
    static const Usage lin{{QStringLiteral("i686"), QStringLiteral("x86_64")}, {0.5f, 0.5f}};
    static const Usage mac{{QStringLiteral("Intel"), QStringLiteral("PPC"), QStringLiteral("U; Intel"), QStringLiteral("U; PPC")},
                           {0.48f, 0.01f, 0.48f, 0.01f}};
    // The empty key stands for no processor text, and BrowserAgent then leaves out the separator
    // too. Any system other than "lin" or "mac" also uses this row.
    static const Usage win{{QString(), QStringLiteral("WOW64"), QStringLiteral("Win64")}, {0.33f, 0.33f, 0.33f}};
    if (os == u"lin")
        return lin;
    if (os == u"mac")
        return mac;
    return win;
}

QString num(int value) { return QString::number(value); }

} // namespace

// The source is kept and called later, so whatever it refers to must outlive this generator.
UserAgentGenerator::UserAgentGenerator(RandomizerSource random) : m_random(std::move(random)) {}

const QStringList &UserAgentGenerator::BrowserNames()
{
    // The order matches BrowserWeights index by index, so a change here needs the same change
    // there.
    static const QStringList names{QStringLiteral("chrome"), QStringLiteral("iexplorer"), QStringLiteral("firefox"),
                                   QStringLiteral("safari"), QStringLiteral("opera")};
    return names;
}

const QList<float> &UserAgentGenerator::BrowserWeights()
{
    // The weights add up to about 0.9976.
    static const QList<float> weights{0.4513281f, 0.27477062f, 0.19384171f, 0.06186781f, 0.015742369f};
    return weights;
}

const QStringList &UserAgentGenerator::Languages()
{
    // Each piece of the literal except the last ends in a blank. Without it the joined pieces
    // would run together, as in "GDGL", and split would yield one wrong code.
    static const QStringList codes = QStringLiteral(
        "AB AF AN AR AS AZ BE BG BN BO BR BS CA CE CO CS CU CY DA DE EL EN EO ES ET EU FA FI FJ FO FR FY GA GD "
        "GL GV HE HI HR HT HU HY ID IS IT JA JV KA KG KO KU KW KY LA LB LI LN LT LV MG MK MN MO MS MT MY NB NE "
        "NL NN NO OC PL PT RM RO RU SC SE SK SL SO SQ SR SV SW TK TR TY UK UR UZ VI VO YI ZH").split(u' ');
    return codes;
}

QString UserAgentGenerator::Generate()
{
    const QString browser = RandomBrowser();
    // Must follow the browser's draw, since the browser selects the usage row: "safari", for
    // example, can never give "lin".
    const QString os = RandomOS(browser);
    return BrowserAgent(browser, os);
}

QString UserAgentGenerator::RandomBrowser() { return random().WeightedRandom(BrowserNames(), BrowserWeights()); }

QString UserAgentGenerator::RandomOS(const QString &browser)
{
    const Usage &usage = osUsage(browser);
    return random().WeightedRandom(usage.keys, usage.weights);
}

QString UserAgentGenerator::RandomProc(const QString &os)
{
    const Usage &usage = procUsage(os);
    return random().WeightedRandom(usage.keys, usage.weights);
}

QString UserAgentGenerator::RandomLanguage() { return random().ArrayElement(Languages()); }

QString UserAgentGenerator::RandomRevision(int dots)
{
    // Two dots with draws 4 and 7 give ".4.7"; a count of 0 or less gives an empty text and draws
    // nothing.
    QString text;
    for (int i = 0; i < dots; ++i)
        text += u'.' + num(random().Number(0, 9));
    return text;
}

// Builds the text part by part for the given kind. Only "osx" uses dot; the other kinds have their
// separators fixed.
QString UserAgentGenerator::VersionString(const QString &type, const QString &dot)
{
    Randomizer &r = random();
    // Each part is drawn in its own statement: the order of draws is the order of the text.
    QString text;
    const auto add = [&text](const QString &part) { text += part; };
    if (type == u"net") {
        // Draws of 2, 0, 31234 and 5 give "2.0.31234.5".
        add(num(r.Number(1, 4)));
        add(u'.' + num(r.Number(0, 9)));
        add(u'.' + num(r.Number(10000, 99999)));
        add(u'.' + num(r.Number(0, 9)));
    } else if (type == u"nt") {
        add(num(r.Number(5, 6)));
        add(u'.' + num(r.Number(0, 3)));
    } else if (type == u"trident") {
        add(num(r.Number(3, 7)));
        add(u'.' + num(r.Number(0, 1)));
    } else if (type == u"osx") {
        // Draws of 7 and 3 give "10.7.3", or "10_7_3" when dot is "_".
        add(QStringLiteral("10") + dot);
        add(num(r.Number(5, 10)) + dot);
        add(num(r.Number(0, 9)));
    } else if (type == u"chrome") {
        add(num(r.Number(13, 39)) + QStringLiteral(".0."));
        add(num(r.Number(800, 899)) + QStringLiteral(".0"));
    } else if (type == u"presto") {
        add(QStringLiteral("2.9.") + num(r.Number(160, 190)));
    } else if (type == u"presto2") {
        add(num(r.Number(10, 12)) + QStringLiteral(".00"));
    } else if (type == u"safari") {
        add(num(r.Number(531, 538)));
        add(u'.' + num(r.Number(0, 2)));
        add(u'.' + num(r.Number(0, 2)));
    } else {
        // Reached before any draw, so a rejected kind leaves the randomizer where it was.
        throw ArgumentOutOfRangeError(QStringLiteral("type"), QStringLiteral("type is not valid."), type);
    }
    return text;
}

// Each browser has its own branch with its own order of draws, which often differs from the order
// of the text. The os is only compared with the names a branch knows, and the fallback for other
// values differs: Linux for firefox and chrome, Macintosh for opera, Windows for safari.
QString UserAgentGenerator::BrowserAgent(const QString &browser, const QString &os)
{
    // The nested calls ask the source again instead of using this reference, so the source must
    // give the same randomizer throughout the call for all draws to come from one sequence.
    Randomizer &r = random();
    if (browser == u"firefox") {
        const QString v = num(r.Number(5, 15)) + RandomRevision(2);
        // Drawn ahead of the system's version, even for Windows, where it appears after it in the
        // text.
        const QString proc = RandomProc(os);
        QString system;
        if (os == u"win") {
            system = QStringLiteral("(Windows NT ") + VersionString(QStringLiteral("nt"));
            if (!proc.isEmpty())
                system += QStringLiteral("; ") + proc;
        } else if (os == u"mac") {
            system = QStringLiteral("(Macintosh; ") + proc + QStringLiteral(" Mac OS X ") + VersionString(QStringLiteral("osx"));
        } else {
            system = QStringLiteral("(X11; Linux ") + proc;
        }
        // The revision ends in a dot and one digit, so cutting two characters drops exactly the
        // last part: "12.4.7" gives "rv:12.4".
        return QStringLiteral("Mozilla/5.0 ") + system + QStringLiteral("; rv:") + v.left(v.size() - 2) +
               QStringLiteral(") Gecko/20100101 Firefox/") + v;
    }
    if (browser == u"chrome") {
        // Drawn once and used twice, so the AppleWebKit and Safari numbers agree.
        const QString s = VersionString(QStringLiteral("safari"));
        QString system;
        if (os == u"mac") {
            system = QStringLiteral("(Macintosh; ") + RandomProc(QStringLiteral("mac"));
            // Asks for "_" as the separator, as the safari branch does; firefox and opera keep the
            // default ".".
            system += QStringLiteral(" Mac OS X ") + VersionString(QStringLiteral("osx"), QStringLiteral("_")) + u')';
        } else if (os == u"win") {
            system = QStringLiteral("(Windows; U; Windows NT ") + VersionString(QStringLiteral("nt")) + u')';
        } else {
            system = QStringLiteral("(X11; Linux ") + RandomProc(os) + u')';
        }
        const QString chrome = VersionString(QStringLiteral("chrome"));
        return QStringLiteral("Mozilla/5.0 ") + system + QStringLiteral(" AppleWebKit/") + s +
               QStringLiteral(" (KHTML, like Gecko) Chrome/") + chrome + QStringLiteral(" Safari/") + s;
    }
    if (browser == u"opera") {
        QString system;
        // Only Linux draws a processor here; the Macintosh text has "Intel" fixed, so that path
        // makes fewer draws.
        if (os == u"win")
            system = QStringLiteral("(Windows NT ") + VersionString(QStringLiteral("nt")) + QStringLiteral("; U; ");
        else if (os == u"lin")
            system = QStringLiteral("(X11; Linux ") + RandomProc(QStringLiteral("lin")) + QStringLiteral("; U; ");
        else
            system = QStringLiteral("(Macintosh; Intel Mac OS X ") + VersionString(QStringLiteral("osx")) + QStringLiteral(" U; ");
        system += RandomLanguage() + u')';
        QString v = num(r.Number(9, 14));
        // The number is not padded: draws of 12 and 7 give "12.7".
        v += u'.' + num(r.Number(0, 99));
        const QString presto = VersionString(QStringLiteral("presto"));
        const QString presto2 = VersionString(QStringLiteral("presto2"));
        return QStringLiteral("Opera/") + v + u' ' + system + QStringLiteral(" Presto/") + presto +
               QStringLiteral(" Version/") + presto2;
    }
    if (browser == u"safari") {
        const QString s = VersionString(QStringLiteral("safari"));
        // The browser's own version, separate from s, which again fills both the AppleWebKit and
        // the Safari positions.
        QString v = num(r.Number(4, 7));
        v += u'.' + num(r.Number(0, 1));
        v += u'.' + num(r.Number(0, 10));
        QString system;
        if (os == u"mac") {
            system = QStringLiteral("(Macintosh; ") + RandomProc(QStringLiteral("mac"));
            system += QStringLiteral(" Mac OS X ") + VersionString(QStringLiteral("osx"), QStringLiteral("_"));
            system += QStringLiteral(" rv:") + num(r.Number(2, 6)) + QStringLiteral(".0; ");
            system += RandomLanguage() + u')';
        } else {
            // Covers every system but "mac", so "lin" passed directly also gives a Windows text.
            system = QStringLiteral("(Windows; U; Windows NT ") + VersionString(QStringLiteral("nt")) + u')';
        }
        return QStringLiteral("Mozilla/5.0 ") + system + QStringLiteral(" AppleWebKit/") + s +
               QStringLiteral(" (KHTML, like Gecko) Version/") + v + QStringLiteral(" Safari/") + s;
    }
    if (browser == u"iexplorer") {
        // This branch ignores os and always writes Windows. Versions 7 to 10 use the "MSIE"
        // layout, while 11 has a layout of its own without that word.
        const int n = r.Number(7, 11);
        if (n < 11) {
            QString agent = QStringLiteral("Mozilla/5.0 (compatible; MSIE ") + num(n) + QStringLiteral(".0; Windows NT ");
            agent += VersionString(QStringLiteral("nt"));
            agent += QStringLiteral("; Trident/") + VersionString(QStringLiteral("trident"));
            // The .NET part is added on a draw of 1, and only then are its four version numbers
            // drawn.
            if (r.Number(0, 1) == 1)
                agent += QStringLiteral("; .NET CLR ") + VersionString(QStringLiteral("net"));
            return agent + u')';
        }
        QString agent = QStringLiteral("Mozilla/5.0 (Windows NT 6.") + num(r.Number(1, 3)) + QStringLiteral("; Trident/7.0; ");
        // The empty choice leaves the touch mark out. With 2 drawn above and the mark chosen, the
        // result is "Mozilla/5.0 (Windows NT 6.2; Trident/7.0; Touch; rv:11.0) like Gecko".
        agent += r.ArrayElement(QStringList{QStringLiteral("Touch; "), QString()});
        return agent + QStringLiteral("rv:11.0) like Gecko");
    }
    // No branch matched, so nothing was drawn.
    return QString();
}

} // namespace vintrell::fakedata
