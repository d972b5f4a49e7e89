// Work arrays of the heat and water passes and of their transport coefficients. The record step
// owns one set for the run, so that no pass allocates or clears whole arrays; each pass sets or clears
// what it reads.
#pragma once

#include "common/array.hpp"
#include "state/extents.hpp"

namespace zirta {

// One value per column node (soil nodes and the two surface nodes above them).
using ColumnArray = Fixed1<double, max_column_nodes>;

// Heat pass: the system, its solution and the ice derivative of each node.
struct SoilTmpWork {
    // Newton system a(i)·x(i−1) + b(i)·x(i) + c(i)·x(i+1) = r(i) of the node heat balances.
    ColumnArray a{}, b{}, c{};  // sub-, main and super-diagonal
    ColumnArray r{};            // residual of the node's heat balance
    ColumnArray x{};            // temperature correction (K)
    ColumnArray gam{};          // elimination factors of the tridiagonal solution
    ColumnArray dthetai{};      // derivative of the ice content with temperature (1/K)
    ColumnArray latent_slope{}; // |dthetai| the row's diagonal carried as latent heat (1/K), 0 if none
};

// The head a soil node's water pass or sub-step closing last worked out, and the liquid content it
// is the head of: a pass that leaves the node's content as it was finds its head here.
struct KeptHead {
    bool set = false;
    double theta = 0.0;  // liquid water content, bit for bit
    double psi = 0.0;    // its pressure head (m)
};

// Water pass: the system and its solution.
struct SoilMoistureWork {
    // Newton system of the node water balances, as in SoilTmpWork.
    ColumnArray a{}, b{}, c{};  // sub-, main and super-diagonal
    ColumnArray r{};            // residual of the node's water balance (volume fraction)
    ColumnArray x{};            // pressure-head correction (m)
    ColumnArray gam{};          // elimination factors of the tridiagonal solution
};

// Fluxes through one face between two nodes; the conductance and the heat flux rounded to 20
// decimals once, as both nodes take them.
struct FlowFace {
    double conductance = 0.0;  // (K_f + K_vf)/Δz (1/s), rounded
    double ql = 0.0;           // liquid flux (m/s, upward positive)
    double qv = 0.0;           // vapour flux (m/s of liquid water, upward positive)
    double heat = 0.0;         // heat-capacity flux (W/(m² K)), rounded
};

// The powers of a soil node's water laws at the water state the transport coefficients last saw:
// a pass that left the node's head, liquid water and ice as they were finds them here. Set for
// what that state needed (the capacity while the node holds water above its residual content, the
// Mualem law below saturation, the air and the clay terms where there are pores or clay).
struct WaterStatePowers {
    bool set = false;
    double psi = 0.0, theta = 0.0, ice = 0.0;  // the state: head (m), liquid and ice contents, bit for bit
    double curve_power = 0.0;  // (1 + (α·h)^n)^−(1+m), h the head in cm
    double head_power = 0.0;   // h^(n−1)
    double mualem = 0.0;       // 1 − (1 − s^(1/m))^m, s the effective saturation
    double air_power = 0.0;    // (air-filled porosity)^(5/3)
    double enhancement = 0.0;  // exp(−min(50, y^4)) of the thermal vapour enhancement
};

// The properties of the water at a node's temperature, which the heat pass, the ice-water split,
// the transport coefficients, the pore air and the thermal parameters each read at the same
// temperature: kept with the node and worked out anew when its temperature changes (node_water,
// soil/node_water.hpp).
struct NodeWater {
    bool set = false;
    double t = 0.0;       // the temperature they hold for (K), bit for bit
    double rho_w = 0.0;   // density of liquid water (kg/m³)
    double c_w = 0.0;     // specific heat of liquid water (J/(kg K))
    double c_v = 0.0;     // specific heat of water vapour (J/(kg K))
    double heat_w = 0.0;  // volumetric heat capacity of liquid water, c_w·ρ_w (J/(m³ K))
    double heat_v = 0.0;  // volumetric heat capacity of water vapour at its bulk density (J/(m³ K))
};

// Transport coefficients: per node the hydraulic, isothermal vapour, thermal vapour and thermal
// liquid conductivities and the exclusion mark; up(i) is the face between soil nodes i and i+1.
struct FlowParamWork {
    ColumnArray kh{};     // hydraulic conductivity (m/s)
    ColumnArray kvpsi{};  // isothermal vapour conductivity (m/s)
    ColumnArray kvt{};    // thermal vapour conductivity (m²/(s K))
    ColumnArray klt{};    // thermal liquid conductivity (m²/(s K))
    Fixed1<bool, max_column_nodes> excluded{};  // node passed over: its face values stay 0
    Fixed1<FlowFace, max_column_nodes> up{};    // fluxes of the face between soil nodes i and i+1
    Fixed1<WaterStatePowers, max_column_nodes> powers{};  // per soil node; cleared when its properties are set
};

}  // namespace zirta
