import { SITE_URL, SUPPORT_URL } from './settings';

export interface QuickLink {
  label: string;
  sub: string;
  color: string;
  icon: string;
  url: string;
}

export const QUICK_LINKS: readonly QuickLink[] = [
  { label: 'Registrar', sub: 'criar uma conta', color: '#c0392b', icon: '\u2694', url: `${SITE_URL}/registrar` },
  { label: 'Votar', sub: 'recompensas exclusivas', color: '#8e44ad', icon: '\u2605', url: `${SITE_URL}/vote` },
  { label: 'Suporte', sub: 'visite nosso fórum', color: '#2980b9', icon: '\u2726', url: SUPPORT_URL },
];
