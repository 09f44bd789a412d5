// Table export: 10,000 rows of the shop performance table (13 columns, texts with Arabic, commas
// and quotes, integers and reals).
//
// csv_ms       our CSV writer (numbers as the console writes them, quoting, formula guard, UTF-8)
// csv_bare_ms  baseline: the same cells turned into text by Qt and joined with "," and CR LF
// xlsx_ms      our workbook (the bytes, read back from libxlsxwriter's file)
// xlsx_bare_ms baseline: bare libxlsxwriter writing the same cells, already UTF-8, to a file
// ui_stall_max_ms  the longest stall of the UI thread while both exports run and are saved
// ui_stall_cpu_ms  the most CPU time the UI thread spent between two ticks then (the work's share
//                  of a stall, apart from the scheduler's on a loaded machine)
// Medians of runs; each baseline is measured in the same run, in turns with our work.

#include "bench_figures.h"
#include "bench_home.h"
#include "stall_meter.h"
#include "services/export_engine_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <xlsxwriter.h>

#include <cstdio>
#include <random>

using namespace kiv;
using namespace kiv::bench;

namespace {

constexpr int kRows = 10'000;
constexpr int kRuns = 7;

ExportRows makeRows()
{
    std::mt19937 random(7);
    const QStringList names{QStringLiteral("مقهى الأمل"), QStringLiteral("Cafe Central, Mall"),
                            QStringLiteral("Abu \"Ali\" Store"), QStringLiteral("Net Point")};
    const QStringList months{QStringLiteral("2025-01"), QStringLiteral("2025-02"), QStringLiteral("2025-03")};
    ExportRows rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        auto money = [&] { return double(random() % 1'000'000) / 100.0; };
        rows.push_back({std::int64_t(i + 1), names[i % 4] + QString::number(i), QStringLiteral("Zone ") + QString::number(i % 17),
                        money(), money(), money(), double(random() % 1000) / 10.0, money(), double(random() % 1000) / 10.0,
                        months[i % 3], money(), months[(i + 1) % 3], money()});
    }
    return rows;
}

QByteArray plainJoin(const QStringList& headers, const ExportRows& rows)
{
    QString text = headers.join(QLatin1Char(','));
    for (const ExportRow& row : rows) {
        text += QLatin1String("\r\n");
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0)
                text += QLatin1Char(',');
            const ExportValue& v = row[i];
            if (const auto* s = std::get_if<QString>(&v))
                text += *s;
            else if (const auto* n = std::get_if<std::int64_t>(&v))
                text += QString::number(*n);
            else if (const auto* d = std::get_if<double>(&v))
                text += QString::number(*d);
        }
    }
    return text.toUtf8();
}

// The same cells written by libxlsxwriter alone: strings already UTF-8, the same header format
// and widths, one sheet.
void bareWorkbook(const QString& path, const QStringList& headers, const std::vector<std::vector<QByteArray>>& texts,
                  const ExportRows& rows)
{
    lxw_workbook* workbook = workbook_new(QFile::encodeName(path).constData());
    lxw_format* header = workbook_add_format(workbook);
    format_set_bold(header);
    format_set_font_color(header, 0xFFFFFF);
    format_set_bg_color(header, 0x0F172A);
    format_set_align(header, LXW_ALIGN_CENTER);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Bench");
    for (qsizetype c = 0; c < headers.size(); ++c) {
        worksheet_write_string(sheet, 0, lxw_col_t(c), headers.at(c).toUtf8().constData(), header);
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), 22, nullptr);
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const ExportValue& v = rows[r][c];
            if (const auto* n = std::get_if<std::int64_t>(&v))
                worksheet_write_number(sheet, lxw_row_t(r + 1), lxw_col_t(c), double(*n), nullptr);
            else if (const auto* d = std::get_if<double>(&v))
                worksheet_write_number(sheet, lxw_row_t(r + 1), lxw_col_t(c), *d, nullptr);
            else
                worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c), texts[r][c].constData(), nullptr);
        }
    }
    workbook_close(workbook);
}

// Medians of our work and its baseline, run in turns so that both see the same machine.
template <typename A, typename B>
std::pair<double, double> pairedMediansMs(A&& ours, B&& baseline)
{
    std::vector<double> a, b;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        ours();
        a.push_back(ms(timer));
        timer.restart();
        baseline();
        b.push_back(ms(timer));
    }
    return {median(a), median(b)};
}

}  // namespace

int main(int argc, char** argv)
{
    bench::BenchHome temporary;
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(false);

    const ExportRows rows = makeRows();
    const QStringList& headers = ExportEngineService::dualHeaders();
    std::printf("rows=%d\ncols=%lld\n", kRows, qint64(headers.size()));

    qsizetype sink = 0;
    const auto [csv, csvBare] = pairedMediansMs([&] { sink += ExportEngineService::buildCsv(headers, rows).size(); },
                                                [&] { sink += plainJoin(headers, rows).size(); });

    std::vector<std::vector<QByteArray>> texts;
    texts.reserve(rows.size());
    for (const ExportRow& row : rows) {
        std::vector<QByteArray> line;
        for (const ExportValue& v : row)
            line.push_back(std::holds_alternative<QString>(v) ? std::get<QString>(v).toUtf8() : QByteArray());
        texts.push_back(std::move(line));
    }
    const QString barePath = temporary.filePath(QStringLiteral("bare.xlsx"));
    const auto [xlsx, xlsxBare] = pairedMediansMs(
        [&] { sink += ExportEngineService::buildExcel(headers, QStringLiteral("Bench"), rows).size(); },
        [&] { bareWorkbook(barePath, headers, texts, rows); });

    // Both exports as the button runs them (rows handed over, built and saved in a worker),
    // while a 1 ms timer on this thread measures the longest gap between its ticks.
    StallMeter meter;
    double stall = 0;
    double stallCpu = 0;
    for (int i = 0; i < kRuns; ++i) {
        meter.start();
        await(ExportEngineService::exportTable(ExportFormat::csv, headers, QStringLiteral("Bench"), rows));
        await(ExportEngineService::exportTable(ExportFormat::excel, headers, QStringLiteral("Bench"), rows));
        stall = std::max(stall, meter.stopMs());
        stallCpu = std::max(stallCpu, meter.longestCpuMs());
    }

    std::printf("csv_ms=%s\ncsv_bare_ms=%s\ncsv_ratio=%s\n", qPrintable(fixed(csv)), qPrintable(fixed(csvBare)),
                qPrintable(DartFormat::toStringAsFixed(csv / csvBare, 2)));
    std::printf("xlsx_ms=%s\nxlsx_bare_ms=%s\nxlsx_ratio=%s\n", qPrintable(fixed(xlsx)), qPrintable(fixed(xlsxBare)),
                qPrintable(DartFormat::toStringAsFixed(xlsx / xlsxBare, 2)));
    std::printf("ui_stall_max_ms=%s\nui_stall_cpu_ms=%s\n", qPrintable(fixed(stall)), qPrintable(fixed(stallCpu)));
    return sink > 0 ? 0 : 1;
}
