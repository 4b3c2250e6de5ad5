// Raw values to temperatures and back: a quadratic signal model per temperature range,
// corrected for emissivity and reflected temperature, and the three temperature units.
#include "dez.h"
#include "numeric.h"

#include <cmath>

namespace {

constexpr double kZeroCelsius = 273.15;
constexpr double kFahrenheitToCelsius = 0.5555555555555556;

} // namespace

double TemperatureToSignal(double kelvin) {
    const double t = kelvin - kZeroCelsius;
    if (t > 280.0) return 0.00265579 * t * t + 5.8462 * t - 640.995;
    return 0.00962738 * t * t + 1.5018 * t + 74.2233;
}

double SignalToTemperature(double signal) {
    // The lower quadratic's signal at 280 degrees C decides the branch.
    if (signal > TemperatureToSignal(553.15)) {
        return (std::pow(signal + 3858.31, 0.5) * 0.103069 - 5.8462) * 188.268 + kZeroCelsius;
    }
    // Below the lower quadratic's minimum there is no root: give the model's coldest
    // temperature instead of NaN.
    double d = signal - 15.6555;
    if (d < 0.0) d = 0.0;
    return (std::pow(d, 0.5) * 0.196238 - 1.5018) * 51.9352 + kZeroCelsius;
}

double cDEZ::RawToTemperature(int raw, double e) const {
    if (!(e > 0.0) || !std::isfinite(e)) return 0.0;
    const double object = TemperatureToSignal(raw / static_cast<double>(m_fRawPerDegree) + kZeroCelsius);
    const double ambient = TemperatureToSignal(m_nReflectedTemp / 100.0 + kZeroCelsius);
    const double kelvin = SignalToTemperature(object * (1 / e) - ambient * ((1 - e) / e));
    if (m_nUnitId == m_UnitIds[0]) return kelvin;
    if (m_nUnitId == m_UnitIds[1]) return kelvin - kZeroCelsius;
    if (m_nUnitId == m_UnitIds[2]) return (kelvin - kZeroCelsius) * 1.8 + 32;
    return 0.0;
}

int cDEZ::TemperatureToRaw(double v) const {
    double kelvin = 0.0;
    if (m_nUnitId == m_UnitIds[0]) {
        kelvin = v;
    } else if (m_nUnitId == m_UnitIds[1]) {
        kelvin = v + kZeroCelsius;
    } else if (m_nUnitId == m_UnitIds[2]) {
        kelvin = (v - 32) * kFahrenheitToCelsius + kZeroCelsius;
    }
    // An emissivity of 0 has no correction to undo: convert as a black body.
    double e = m_nEmissivity / 100.0;
    if (e <= 0.0) e = 1.0;
    const double ambient = TemperatureToSignal(m_nReflectedTemp / 100.0 + kZeroCelsius);
    const double apparent = SignalToTemperature(e * (TemperatureToSignal(kelvin) + ambient * ((1 - e) / e)));
    return TruncToInt((apparent - kZeroCelsius) * static_cast<double>(m_fRawPerDegree));
}

double cDEZ::ToTemperature(int raw) const {
    return RawToTemperature(raw, m_nEmissivity / 100.0);
}

double cDEZ::GetTemperatureAt(int x, int y, double e) const {
    if (x < 0 || x >= kDezWidth || y < 0 || y >= kDezHeight || !m_pSmoothed) return 0.0;
    return RawToTemperature(m_pSmoothed[y * kDezWidth + x], e);
}

double cDEZ::GetTemperature(int x, int y) const {
    return GetTemperatureAt(x, y, m_nEmissivity / 100.0);
}

double cDEZ::CelsiusToUnit(double c) const {
    if (m_nUnitId == m_UnitIds[0]) return c + kZeroCelsius;
    if (m_nUnitId == m_UnitIds[1]) return c;
    if (m_nUnitId == m_UnitIds[2]) return c * 1.8 + 32;
    return 0.0;
}

double cDEZ::UnitToCelsius(double v) const {
    if (m_nUnitId == m_UnitIds[0]) return v - kZeroCelsius;
    if (m_nUnitId == m_UnitIds[1]) return v;
    if (m_nUnitId == m_UnitIds[2]) return (v - 32) * kFahrenheitToCelsius;
    return 0.0;
}
