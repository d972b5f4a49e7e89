// Radiation values a meteorological record may lack: the sun's position, the clear-sky emissivity
// of the atmosphere, the downwelling longwave under three cloud layers and the shortwave of a
// three-layer cloud model. Cloud layers are always passed in the order low, middle, high. The
// procedures keep nothing between calls and return their results unrounded.
#pragma once

#include "state/zirta_global.hpp"

namespace zirta {

// Solar zenith and azimuth (degrees; azimuth clockwise from north, 0..360) for a record's clock
// time; an hour of 24 counts as hour 0 of the same day. Reads lat, mlong, timeoffset. Where the
// azimuth has no defined value (sun in the zenith, or at a pole) it is 180.
void sol_zen(const zirta_global& g, double year, double day, double hour, double minute, double& zenith,
             double& azimuth);

// The mean Earth-Sun distance over the actual one on day of the year jday (the sun's irradiance
// goes with its square).
double sun_distance_factor(int32 jday);

// The sun's irradiance at the top of the atmosphere on the horizontal (W/m²) on a day of the year
// with the sun at a zenith (degrees); 0 with the sun below the horizon.
double top_of_atmosphere(double day, double zenith);

// Clear-sky emissivity of the atmosphere from the air temperature (°C) and relative humidity (%).
void emisatm(double airtemp, double rh, double& emis);

// Base heights (km) of the three cloud layers: a missing height of a layer with cover is taken from
// the climatological table for the latitude (degrees) and season; a height that is not positive
// gives 0; a missing height of a layer without cover stays the missing value. Reads mflag.
void cloudbase(const zirta_global& g, double day, double lat, double hlow, double hmid, double hhigh, double clow,
               double cmid, double chigh, double& blow, double& bmid, double& bhigh);

// Downwelling longwave (W/m²) from the clear-sky emissivity, air temperature (°C) and three cloud
// layers (heights in km, covers as fractions). cmid and chigh are overwritten with the effective
// covers seen from the ground (each hidden by the layers below). Reads lat, mflag.
void dnirflx(const zirta_global& g, double emis, double airtemp, double day, double hlow, double hmid,
             double hhigh, double clow, double& cmid, double& chigh, double& irdown);

// Three cloud layers carried into and out of the shortwave model (index 1 low, 2 middle, 3 high).
using CloudCodes = Fixed1<int32, 3>;
using CloudReals = Fixed1<double, 3>;

// Shortwave of the cloud model for a zenith (degrees), day of year and precipitation (mm): total
// (replaced by the model's total when missing), direct and diffuse (W/m², the split fitted to the
// total). With precipitation under three empty layers the default cloud set is written into icl,
// cover and hgt. Reads mflag, albedo.
void solflx(const zirta_global& g, CloudCodes& icl, double zenith, double day, double precip, double& total,
            CloudReals& cover, CloudReals& hgt, double& direct, double& diffuse);

// The model core: total, direct and diffuse shortwave (W/m²) for a day of year, the cosine of the
// zenith and the precipitation in metres. Reads albedo.
void insol(const zirta_global& g, int32 jday, CloudCodes& icl, double cosz, double precip, CloudReals& hgt,
           CloudReals& cover, double& total, double& direct, double& diffuse);

}  // namespace zirta
