#pragma once
// The transcendental functions of the simulation and of scripts. The C library's results differ from
// machine to machine (each picks code for the processor it runs on, fused multiply-adds included), so
// these come from SLEEF's pure-C scalar functions: within 1 ulp, without fused multiply-adds, the same
// bits wherever they run. Square roots need none of this: IEEE 754 fixes them (std::sqrt).
namespace math {

float Sin(float x);
float Cos(float x);
float Tan(float x);
float Asin(float x);
float Acos(float x);
float Atan(float x);
float Atan2(float y, float x);
float Exp(float x);
float Log(float x);
float Pow(float x, float y);

double Sin(double x);
double Cos(double x);
double Tan(double x);
double Asin(double x);
double Acos(double x);
double Atan(double x);
double Atan2(double y, double x);
double Exp(double x);
double Log(double x);
double Log10(double x);
double Pow(double x, double y);
double Sinh(double x);
double Cosh(double x);
double Tanh(double x);

}  // namespace math
