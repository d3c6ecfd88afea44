/*
 * Forwards each function to its SLEEF counterpart, with the overload choosing the precision.
 * Another variant of the same function may round differently, which would change simulation
 * results, so the whole set has to stay on the purec family.
 */
#include "Foundation/math/Transcendental.h"

#include <sleef.h>

namespace math {

// A float argument is computed in single precision throughout, which need not match the double
// overload rounded to float.
float Sin(float x) { return Sleef_sinf1_u10purec(x); }
float Cos(float x) { return Sleef_cosf1_u10purec(x); }
float Tan(float x) { return Sleef_tanf1_u10purec(x); }
float Asin(float x) { return Sleef_asinf1_u10purec(x); }
float Acos(float x) { return Sleef_acosf1_u10purec(x); }
float Atan(float x) { return Sleef_atanf1_u10purec(x); }
float Atan2(float y, float x) { return Sleef_atan2f1_u10purec(y, x); }
float Exp(float x) { return Sleef_expf1_u10purec(x); }
float Log(float x) { return Sleef_logf1_u10purec(x); }
float Pow(float x, float y) { return Sleef_powf1_u10purec(x, y); }

double Sin(double x) { return Sleef_sind1_u10purec(x); }
double Cos(double x) { return Sleef_cosd1_u10purec(x); }
double Tan(double x) { return Sleef_tand1_u10purec(x); }
double Asin(double x) { return Sleef_asind1_u10purec(x); }
double Acos(double x) { return Sleef_acosd1_u10purec(x); }
double Atan(double x) { return Sleef_atand1_u10purec(x); }
double Atan2(double y, double x) { return Sleef_atan2d1_u10purec(y, x); }
double Exp(double x) { return Sleef_expd1_u10purec(x); }
double Log(double x) { return Sleef_logd1_u10purec(x); }
// This and the hyperbolic functions have no float overload: a float argument widens and the result
// is a double.
double Log10(double x) { return Sleef_log10d1_u10purec(x); }
double Pow(double x, double y) { return Sleef_powd1_u10purec(x, y); }
double Sinh(double x) { return Sleef_sinhd1_u10purec(x); }
double Cosh(double x) { return Sleef_coshd1_u10purec(x); }
double Tanh(double x) { return Sleef_tanhd1_u10purec(x); }

}  // namespace math
