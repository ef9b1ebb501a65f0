#include "u_NextEvents.h"

#include "../platform/DateTime.h"
#include "u_DayEvents.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

std::vector<TEventKind> NamedKinds() {
    std::vector<TEventKind> kinds;
    for (std::size_t i = 0; i < DayPairs.size(); ++i) {
        kinds.push_back({TEventKind::SunEvent, DayPairs[i].Morning.Key, i, true});
        kinds.push_back({TEventKind::SunEvent, DayPairs[i].Evening.Key, i, false});
    }
    kinds.push_back({TEventKind::SolarNoon, "solar_noon"});
    kinds.push_back({TEventKind::Moonrise, "moonrise"});
    kinds.push_back({TEventKind::Moonset, "moonset"});
    for (int q = 0; q < 4; ++q)
        kinds.push_back({TEventKind::Quarter, QuarterKeys[q], 0, false, q});
    for (int s = 0; s < 4; ++s)
        kinds.push_back({TEventKind::Season, SeasonKeys[s], 0, false, s});
    return kinds;
}

// A plain decimal number: a sign where given, digits with at most one point, at least one.
std::optional<double> PlainDegrees(const std::string& text) {
    std::size_t i = text.starts_with("-") || text.starts_with("+") ? 1 : 0;
    int digits = 0, points = 0;
    for (std::size_t j = i; j < text.size(); ++j) {
        if (text[j] == '.')
            ++points;
        else if (text[j] >= '0' && text[j] <= '9')
            ++digits;
        else
            return std::nullopt;
    }
    if (digits == 0 || points > 1)
        return std::nullopt;
    return std::strtod(text.c_str(), nullptr);
}

// "altitude:DEG:rising" or "altitude:DEG:setting", DEG a plain decimal from -90 to 90.
std::optional<TEventKind> AltitudeKind(const std::string& name) {
    const std::string head = "altitude:";
    if (!name.starts_with(head))
        return std::nullopt;
    const std::size_t colon = name.find(':', head.size());
    if (colon == std::string::npos)
        return std::nullopt;
    const std::string degrees = name.substr(head.size(), colon - head.size());
    const std::string way = name.substr(colon + 1);
    const std::optional<double> a = PlainDegrees(degrees);
    if (!a || *a < -90 || *a > 90 || (way != "rising" && way != "setting"))
        return std::nullopt;
    return TEventKind{TEventKind::Altitude, name, 0, way == "rising", 0, *a};
}

// The index of an altitude among the table's extra ones.
std::size_t AltitudeIndex(const std::vector<double>& altitudes, double a) {
    return std::size_t(std::find(altitudes.begin(), altitudes.end(), a) - altitudes.begin());
}

void Add(std::vector<TFoundEvent>& found, const std::string& key, const TMaybeEvent& e) {
    if (e)
        found.push_back({key, e->Time, e->Azimuth});
}

// The day's events of the kinds.
void EventsOfDay(std::vector<TFoundEvent>& found, const TAlmanacDay& day,
                 const std::vector<TEventKind>& kinds, const std::vector<double>& altitudes) {
    for (const TEventKind& k : kinds)
        switch (k.Kind) {
        case TEventKind::SunEvent: {
            const TSunPair& pair = day.*DayPairs[k.Pair].Pair;
            Add(found, k.Key, k.Morning ? pair.Morning : pair.Evening);
            break;
        }
        case TEventKind::SolarNoon:
            found.push_back({k.Key, day.Noon.Time, day.Noon.Azimuth});
            break;
        case TEventKind::Moonrise:
            Add(found, k.Key, day.Moonrise);
            break;
        case TEventKind::Moonset:
            Add(found, k.Key, day.Moonset);
            break;
        case TEventKind::Quarter:
            for (const TPhaseMoment& m : day.PhaseMoments)
                if (m.Quarter == k.Number)
                    found.push_back({k.Key, m.Time, std::nullopt});
            break;
        case TEventKind::Season:
            for (const TSeasonMoment& m : day.SeasonMoments)
                if (m.Season == k.Number)
                    found.push_back({k.Key, m.Time, std::nullopt});
            break;
        case TEventKind::Altitude: {
            const TSunPair& pair = day.Extra[AltitudeIndex(altitudes, k.AltitudeDeg)];
            Add(found, k.Key, k.Morning ? pair.Morning : pair.Evening);
            break;
        }
        }
}

bool Earlier(const TFoundEvent& a, const TFoundEvent& b) {
    return a.Utc != b.Utc ? a.Utc < b.Utc : a.Key < b.Key;
}

bool Same(const TFoundEvent& a, const TFoundEvent& b) {
    return a.Key == b.Key && std::fabs(a.Utc - b.Utc) < 1.0 / 86400;
}

// A moment in whole milliseconds, as the moments are read and written.
double WholeMilliseconds(TDateTime moment) {
    return std::nearbyint(moment * MillisecondsPerDay);
}

// The events found so far that pass the search's moment, each once, nearest first. They are
// compared with it in whole milliseconds, so that an event's moment as written, given back
// as the moment to look from, does not find that event again.
std::vector<TFoundEvent> Passing(std::vector<TFoundEvent> found, const TEventSearch& s) {
    for (TFoundEvent& e : found)
        e.Utc += s.ShiftDays;
    const double from = WholeMilliseconds(s.From);
    std::erase_if(found, [&](const TFoundEvent& e) {
        const double at = WholeMilliseconds(e.Utc);
        return s.Forward ? !(at > from) : !(at < from);
    });
    std::sort(found.begin(), found.end(), Earlier);
    found.erase(std::unique(found.begin(), found.end(), Same), found.end());
    if (!s.Forward)
        std::reverse(found.begin(), found.end());
    return found;
}

} // namespace

std::vector<std::string> EventKeys() {
    std::vector<std::string> keys;
    for (const TEventKind& k : NamedKinds())
        keys.push_back(k.Key);
    return keys;
}

std::optional<TEventKind> EventKindNamed(const std::string& name) {
    for (const TEventKind& k : NamedKinds())
        if (k.Key == name)
            return k;
    return AltitudeKind(name);
}

TFoundEvents FindEvents(const TEventSearch& search) {
    TAlmanacTable table = search.Table;
    for (const TEventKind& k : search.Kinds)
        if (k.Kind == TEventKind::Altitude &&
            AltitudeIndex(table.Altitude, k.AltitudeDeg) == table.Altitude.size())
            table.Altitude.push_back(k.AltitudeDeg);
    // A day's events lie within a day of its span, so the search starts a day (and the shift)
    // before the moment's date, and a block's events are final once the next block lies a
    // day past the last one wanted.
    constexpr int Block = 8;
    const double shift = std::ceil(std::fabs(search.ShiftDays)) + 1;
    const TDateTime start = LocalDateAt(table.Zone, search.From);
    const TAlmanacEnds ends = AlmanacEnds(table.Zone, table.Lon, table.Model);
    TAlmanacCache cache = SequentialAlmanacCache();
    std::vector<TFoundEvent> found;
    for (int done = 0;; done += Block) {
        TDateTime first = search.Forward ? start - shift + done : start + shift - done - Block + 1;
        first = std::clamp(first, ends.First, ends.Last);
        const int count = int(std::min<double>(Block, ends.Last - first + 1));
        for (const TAlmanacRow& row : ComputeAlmanacRows(table, first, count, cache))
            EventsOfDay(found, row.Day, search.Kinds, table.Altitude);
        std::vector<TFoundEvent> passing = Passing(found, search);
        const TDateTime reached = search.Forward ? first + count : first;
        const bool final =
            int(passing.size()) >= search.Count &&
            (search.Forward ? passing[std::size_t(search.Count - 1)].Utc < reached - shift
                            : passing[std::size_t(search.Count - 1)].Utc > reached + shift);
        // The search gives up where EventSearchDays pass without one more event.
        const TDateTime last = passing.empty() ? search.From : passing.back().Utc;
        const bool dry = std::fabs(reached - last) > EventSearchDays + 2 * shift;
        const bool atEnd = search.Forward ? first + count > ends.Last : first <= ends.First;
        if (final || dry || atEnd) {
            const bool shortOf = int(passing.size()) < search.Count;
            passing.resize(std::min<std::size_t>(passing.size(), std::size_t(search.Count)));
            return {std::move(passing), shortOf && atEnd && !dry};
        }
    }
}
