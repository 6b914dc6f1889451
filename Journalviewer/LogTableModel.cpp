// Table adapter for the log entries: text, and a colour per level so errors and warnings
// stand out.
#include "LogTableModel.h"

#include "JournalviewerConstants.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QTableView>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <limits>

namespace journalviewer {
namespace {

// A cell shows at most this many characters; a line of hundreds of megabytes would
// otherwise stall every repaint. Copying takes the whole value.
constexpr qsizetype kMaxShownCharacters = 2000;
// A message's tool tip shows at most this many characters: a longer one would cover the
// screen. The detail pane shows more.
constexpr qsizetype kMaxToolTipCharacters = 4000;

// The least contrast of a level's text against its row, as asked of body text.
constexpr double kMinimumContrast = 4.5;

// Relative luminance of an sRGB colour, 0 for black to 1 for white.
double luminance(const QColor &colour) {
    auto channel = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

double contrast(const QColor &a, const QColor &b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor mixed(const QColor &from, const QColor &to, double t) {
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t));
}

} // namespace

QColor levelColour(LevelKind kind, const QPalette &palette) {
    const QColor base = palette.color(QPalette::Base);
    const QColor alternate = palette.color(QPalette::AlternateBase);
    const bool dark = luminance(base) < 0.2;
    QColor hue;
    switch (kind) {
    case LevelKind::Error:
        hue = dark ? QColor(0xff, 0x6b, 0x6b) : QColor(0xc0, 0x10, 0x10);
        break;
    case LevelKind::Warning:
        hue = dark ? QColor(0xf0, 0xa8, 0x30) : QColor(0xa0, 0x58, 0x00);
        break;
    case LevelKind::Debug:
        hue = dark ? QColor(0xa8, 0xa8, 0xa8) : QColor(0x70, 0x70, 0x70);
        break;
    case LevelKind::Other:
        return {};
    }
    // Towards white on a dark row, black on a light one, in small steps, until both
    // backgrounds keep the contrast.
    const QColor extreme = dark ? QColor(Qt::white) : QColor(Qt::black);
    constexpr int kSteps = 20;
    for (int step = 0; step <= kSteps; ++step) {
        const QColor colour = mixed(hue, extreme, double(step) / kSteps);
        if (contrast(colour, base) >= kMinimumContrast &&
            contrast(colour, alternate) >= kMinimumContrast)
            return colour;
    }
    return extreme;
}

LogTableModel::LogTableModel(const FilteredLog &log, QStringList columnIdentifiers,
                             QStringList titles, QObject *parent)
    : QAbstractTableModel(parent)
    , m_log(log)
    , m_identifiers(std::move(columnIdentifiers))
    , m_titles(std::move(titles)) {
    connect(&log, &FilteredLog::shownAboutToBeReset, this, [this] { beginResetModel(); });
    connect(&log, &FilteredLog::shownReset, this, [this] { endResetModel(); });
    connect(&log, &FilteredLog::shownAboutToBeCut, this,
            [this](std::size_t first) { beginRemoveRows({}, int(first), rowCount() - 1); });
    connect(&log, &FilteredLog::shownCut, this, [this] { endRemoveRows(); });
    connect(&log, &FilteredLog::shownAboutToGrow, this, [this](std::size_t count) {
        const int first = rowCount();
        beginInsertRows({}, first, first + int(count) - 1);
    });
    connect(&log, &FilteredLog::shownGrown, this, [this] { endInsertRows(); });
}

int LogTableModel::rowCount(const QModelIndex &parent) const {
    // Qt counts rows in an int: a larger shown list shows its first rows.
    return parent.isValid()
               ? 0
               : int(std::min<std::size_t>(m_log.shown().size(), std::numeric_limits<int>::max()));
}

int LogTableModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_identifiers.size());
}

QVariant LogTableModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return shownText(index);
    case kHighlightRole:
        return QVariant::fromValue(m_log.highlightRangesOf(shownText(index)));
    case Qt::ToolTipRole: {
        if (m_identifiers.at(index.column()) != kMessageKey)
            return {};
        QString value =
            m_log.shownValue(std::size_t(index.row()), m_identifiers.at(index.column()));
        if (value.size() > kMaxToolTipCharacters) {
            value.truncate(kMaxToolTipCharacters);
            value.append(u'…');
        }
        // As plain text: a message is never taken for markup.
        return Qt::convertFromPlainText(value, Qt::WhiteSpaceNormal);
    }
    case Qt::ForegroundRole: {
        const LevelKind kind = m_log.shownKind(std::size_t(index.row()));
        if (kind == LevelKind::Other)
            return {};
        // The table's palette, so the colours follow a change to a dark or light one.
        const QPalette palette = m_view ? m_view->palette() : QGuiApplication::palette();
        if (m_coloursPalette != palette.cacheKey()) {
            m_coloursPalette = palette.cacheKey();
            for (const LevelKind k : {LevelKind::Error, LevelKind::Warning, LevelKind::Debug})
                m_colours[int(k) - 1] = levelColour(k, palette);
        }
        return QBrush(m_colours[int(kind) - 1]);
    }
    case Qt::FontRole:
        if (m_log.shownKind(std::size_t(index.row())) == LevelKind::Error) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    default:
        return {};
    }
}

QString LogTableModel::shownText(const QModelIndex &index) const {
    QString value = m_log.shownValue(std::size_t(index.row()), m_identifiers.at(index.column()));
    if (value.size() > kMaxShownCharacters) {
        value.truncate(kMaxShownCharacters);
        value.append(u'…');
    }
    return value;
}

QVariant LogTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_titles.size())
        return m_titles.at(section);
    return {};
}

Qt::ItemFlags LogTableModel::flags(const QModelIndex &index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace journalviewer
